#include "tools/egaarc/commands/export_command.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/row_spans.h"
#include "tools/egaarc/commands/archive_reports.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_block_source.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/files/output_file.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/images/export_geometry.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

constexpr std::array export_options = {
    OptionDefinition{"--output", "-o", OptionValue::required},
    OptionDefinition{"--scale", "", OptionValue::required},
    OptionDefinition{"--aspect", "", OptionValue::none},
    OptionDefinition{"--force", "", OptionValue::none},
};

constexpr int largest_scale = 64;
constexpr std::size_t fewest_number_digits = 4;

// Receives the pixels of a whole picture in drawing order and writes each
// row, enlarged, as soon as its last pixel arrives: one row in memory.
class ImageRowSink {
 public:
  ImageRowSink(EgaPngWriter& writer, const ExportGeometry& geometry, int picture_width)
      : writer_(writer),
        geometry_(geometry),
        row_(static_cast<std::size_t>(picture_width)),
        enlarged_row_(geometry.scale() > 1 ? geometry.width_px() : 0) {}

  void codes(int x, int y, const std::uint8_t* codes, int count) {
    std::copy_n(codes, count, row_.begin() + x);
    if (static_cast<std::size_t>(x + count) == row_.size()) write_row(y);
  }

  void fill(int x, int y, int count, std::uint8_t colour) {
    std::fill_n(row_.begin() + x, count, colour);
    if (static_cast<std::size_t>(x + count) == row_.size()) write_row(y);
  }

  void fill_rows(int first_row, int end_row, std::uint8_t colour) {
    std::fill(row_.begin(), row_.end(), colour);
    for (int y = first_row; y < end_row; ++y) write_row(y);
  }

 private:
  void write_row(int y) {
    std::span<const std::uint8_t> image_row = row_;
    if (!enlarged_row_.empty()) {
      auto next = enlarged_row_.begin();
      for (const std::uint8_t code : row_) next = std::fill_n(next, geometry_.scale(), code);
      image_row = enlarged_row_;
    }
    for (int copy = geometry_.rows_for(y); copy > 0; --copy) writer_.write_row(image_row);
  }

  EgaPngWriter& writer_;
  const ExportGeometry& geometry_;
  std::vector<std::uint8_t> row_;
  std::vector<std::uint8_t> enlarged_row_;
};

// NAME-0001.png: the picture's number with as many digits as the count, at
// least four, so that the names sort in picture order. An archive read from
// standard input ("-") is called stdin, so that no name begins with a dash,
// which every command after would take for an option.
std::filesystem::path image_name(const ArchiveFile& file, std::size_t index, std::size_t picture_count) {
  const std::size_t digits = std::max(fewest_number_digits, std::to_string(picture_count).size());
  const std::string number = std::to_string(picture_number(index));
  const std::string name = file.path() == "-" ? "stdin" : file.path().stem().string();
  return name + "-" + std::string(digits - number.size(), '0') + number + ".png";
}

enum class StreamEnd { in_file, past_file_end };

// Whether -o names one image rather than a directory: standard output, an
// existing file that is neither a directory nor a regular file (a device, a
// FIFO), or a name ending in .png in any case.
bool names_one_image(const std::filesystem::path& output) {
  std::error_code unknown;
  const std::filesystem::file_status status = std::filesystem::status(output, unknown);
  if (output == "-" || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
                        !std::filesystem::is_directory(status)))
    return true;
  std::string extension = output.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// Draws the picture as a PNG image on out, whose name is name in errors.
StreamEnd draw_image(std::FILE* out, const std::filesystem::path& name, const ArchiveFile& file,
                     std::int32_t offset, const PictureHeader& header, const ExportGeometry& geometry,
                     AspectCorrection aspect, PngCompression compression) {
  EgaPngWriter writer(out, name, geometry.width_px(), geometry.height_px(),
                      aspect == AspectCorrection::none ? PixelShape::ega : PixelShape::square,
                      PngPixels::ega_codes, compression);
  ImageRowSink rows(writer, geometry, header.width);
  const ArchiveBlockSource stream(file, std::int64_t{offset} + picture_header_size_bytes);
  const std::int64_t stream_bytes = fast_decode_linear(
      header, stream, RowSpans<ImageRowSink>(rows, header.width), DecodeExtent::whole_picture);
  writer.finish();
  return stream_bytes > stream.bytes_in_file() ? StreamEnd::past_file_end : StreamEnd::in_file;
}

// An image compressed in memory, written out later.
struct EncodedImage {
  std::vector<std::uint8_t> png;
  StreamEnd end;
};

// The image compressed its smallest in memory, so that several are
// compressed at once, each on a thread of its own.
EncodedImage encoded_image(const std::filesystem::path& name, const ArchiveFile& file, std::int32_t offset,
                           const PictureHeader& header, const ExportGeometry& geometry,
                           AspectCorrection aspect) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&bytes, &size);
  if (memory == nullptr) throw std::bad_alloc();
  const auto free_memory = [&] {
    std::fclose(memory);
    std::free(bytes);
  };
  try {
    EncodedImage image{
        {}, draw_image(memory, name, file, offset, header, geometry, aspect, PngCompression::smallest)};
    if (std::fflush(memory) != 0) throw std::bad_alloc();
    image.png.assign(bytes, bytes + size);
    free_memory();
    return image;
  } catch (...) {
    free_memory();
    throw;
  }
}

// Larger images are drawn straight into their files, one row in memory.
constexpr std::int64_t largest_image_in_memory_px = std::int64_t{2048} * 2048;

struct ExportSettings {
  std::optional<std::filesystem::path> output;
  int scale;
  AspectCorrection aspect;
  Replacement replacement;
  std::size_t archive_count;
  std::vector<std::string> selections;
};

ExitCode export_archive(const std::filesystem::path& path, const ExportSettings& settings, CommandIo& io) {
  const ArchiveFile file(path);
  const ArchiveTable table = read_archive_table(file);
  require_readable_table(table, file);
  const std::vector<std::size_t> chosen =
      picked_pictures(settings.selections, table.offsets.size(), file.path());
  // One picture of one archive goes to -o itself where that names an image.
  const bool one_image = settings.archive_count == 1 && chosen.size() == 1 && settings.output &&
                         names_one_image(*settings.output);
  if (!one_image && settings.output == "-") throw usage_error("export: -o - writes one picture; give one");
  const std::filesystem::path directory = one_image ? "" : settings.output.value_or(".");
  const auto target = [&](std::size_t index) {
    return one_image ? *settings.output : directory / image_name(file, index, table.offsets.size());
  };
  // None of the archive's images is written unless every one may be.
  for (const std::size_t index : chosen) output_kind(target(index), settings.replacement);
  if (!one_image) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw file_error(directory, "cannot make the directory: " + error.message());
  }

  ProgressLine progress(io.err, io.progress, "exporting");
  const std::string prefix = "egaarc: " + quoted_name(file.path()) + ": picture ";
  ExitCode outcome = ExitCode::success;
  // The pictures in order, each drawn and compressed on a thread of its
  // own, as many at once as the machine has cores, then written out here in
  // order, with the notes, so that files and messages come as from one
  // thread.
  struct Pending {
    std::string picture;
    std::string skipped;  // why the picture is not written, or empty
    std::filesystem::path target;
    std::future<EncodedImage> image;
    std::optional<StreamEnd> written;  // an image drawn straight into its file
  };
  std::deque<Pending> pending;
  std::size_t done = 0;
  const auto finish_first = [&] {
    Pending& first = pending.front();
    std::optional<StreamEnd> end = first.written;
    if (!first.skipped.empty()) {
      progress.note(first.picture + first.skipped + "; skipped");
      outcome = ExitCode::problems_found;
    } else if (first.image.valid()) {
      const EncodedImage image = first.image.get();
      OutputFile out(first.target, settings.replacement);
      if (std::fwrite(image.png.data(), 1, image.png.size(), out.stream()) != image.png.size())
        throw system_file_error(first.target, "cannot write", errno);
      out.commit(Durability::left_to_system);
      end = image.end;
    }
    if (end == StreamEnd::past_file_end) {
      progress.note(
          first.picture +
          ": the pixel stream ends past the end of the file; drawn on from zero bytes, as the viewer "
          "draws it");
      outcome = ExitCode::problems_found;
    }
    pending.pop_front();
    progress.show(static_cast<std::int64_t>(++done), std::ssize(chosen));
  };
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  for (const std::size_t index : chosen) {
    const std::int32_t offset = table.offsets[index];
    const PictureHeader header = read_record_header(file, offset);
    Pending next{prefix + std::to_string(picture_number(index)) + " at offset " + std::to_string(offset),
                 "",
                 target(index),
                 {},
                 std::nullopt};
    if (header.kind != drawn_picture_kind) {
      next.skipped = " is not a picture (kind " + std::to_string(header.kind) + ")";
    } else if (header.width <= 0 || header.height <= 0) {
      next.skipped = " has nothing to draw (width " + std::to_string(header.width) + ", height " +
                     std::to_string(header.height) + ")";
    } else {
      const ExportGeometry geometry(header.width, header.height, settings.scale, settings.aspect);
      if (std::int64_t{geometry.width_px()} * geometry.height_px() > largest_image_in_memory_px) {
        while (!pending.empty()) finish_first();
        OutputFile out(next.target, settings.replacement);
        next.written = draw_image(out.stream(), next.target, file, offset, header, geometry, settings.aspect,
                                  PngCompression::quick);
        out.commit(Durability::left_to_system);
      } else {
        next.image = std::async(std::launch::async, [&file, offset, header, geometry,
                                                     aspect = settings.aspect, name = next.target] {
          return encoded_image(name, file, offset, header, geometry, aspect);
        });
      }
    }
    pending.push_back(std::move(next));
    while (pending.size() > threads || (!pending.empty() && !pending.front().image.valid())) finish_first();
  }
  while (!pending.empty()) finish_first();
  progress.finish();
  return outcome;
}

// Two archives of one name would write images of the same names into the
// one folder, mixing their pictures: refused before anything is written.
void refuse_shared_names(const std::vector<ArchiveOperand>& archives) {
  std::map<std::filesystem::path, const std::filesystem::path*> by_name;
  for (const ArchiveOperand& archive : archives) {
    const auto [earlier, added] = by_name.emplace(archive.path.stem(), &archive.path);
    if (!added) {
      throw usage_error("export: " + quoted_name(*earlier->second) + " and " + quoted_name(archive.path) +
                        " would both write " + quoted_name(archive.path.stem()) +
                        "-*.png into one folder; export them into folders of their own");
    }
  }
}

}  // namespace

ExitCode run_export(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("export", arguments, export_options);
  if (parsed.operands.empty()) throw usage_error("export: give an ARCHIVE (see egaarc export --help)");
  ExportSettings settings{parsed.value("--output"),
                          parsed.whole_number("--scale", 1, largest_scale, 1),
                          parsed.has("--aspect") ? AspectCorrection::monitor : AspectCorrection::none,
                          parsed.has("--force") ? Replacement::allowed : Replacement::refused,
                          0,
                          {}};
  // The first operand is an archive; after it, one of digits, commas and
  // dashes picks pictures of every archive.
  std::vector<ArchiveOperand> archives = {{parsed.operands[0], ""}};
  for (const std::string& operand : std::span(parsed.operands).subspan(1)) {
    if (is_picture_selection(operand)) {
      settings.selections.push_back(operand);
    } else {
      archives.push_back({operand, ""});
    }
  }
  refuse_shared_names(archives);
  settings.archive_count = archives.size();
  return report_each(archives, io,
                     [&](const std::filesystem::path& path) { return export_archive(path, settings, io); });
}

}  // namespace egaview::egaarc
