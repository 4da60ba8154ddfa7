// web_page_fixtures DEMO_ARCHIVE OUT_DIR: the archives the web page's test
// gives the page, and what the native viewer shows for each of them: the
// frame on the screen and the console's text after the first n keys of the
// key script, for every n; and what it shows at first for each of a list of
// names, typed as a link to the page gives them (?archive=NAME), in a folder
// served as the page's is.
//
// OUT_DIR/served is the web server's root, OUT_DIR/served/page the page's
// folder, which holds NAME.arc for each archive (but missing.arc, which names
// no file), and where the viewer runs. The frames go to OUT_DIR/FRAME.rgb
// (320 x 200 pixels, 3 bytes each: red, green, blue), and OUT_DIR/fixtures.json
// lists them:
//   {"keys": [KEY NAME, ...], "any_key": KEY NAME,
//    "archives": [{"name": NAME, "steps": [STEP, ...]}, ...],
//    "names": [{"name": NAME, "step": STEP}, ...]}
// where a STEP is
//   {"frame": FILE NAME or null, "title": WINDOW TITLE or null, "text": [LINE, ...], "exit_status": N}.
// Keys are named as the browser names them ("ArrowRight").
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_viewer.h"
#include "archive/archive_writer.h"
#include "platform/hosts/headless/headless_host.h"
#include "platform/services/key_texts.h"
#include "platform/services/run_program.h"

namespace {

using egaview::Picture;
using egaview::PictureHeader;
using egaview::RecordBytes;
namespace key_text = egaview::key_text;

struct ScriptKey {
  std::string_view browser_name;
  std::string_view key_text;
};

// Every navigation key at least once, each one a move from where it is
// pressed.
constexpr ScriptKey key_script[] = {
    {"ArrowRight", key_text::right}, {"ArrowRight", key_text::right}, {"ArrowLeft", key_text::left},
    {"End", key_text::end},          {"Home", key_text::home},
};

// Any key ends the wait after a report.
constexpr ScriptKey any_key = {"Enter", key_text::enter};

using Bytes = std::vector<std::uint8_t>;

void write_file(const std::filesystem::path& path, const void* bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// A picture of runs of random colours and lengths, long runs among them, so
// that the pixel streams hold run counts of several chunks.
Picture random_picture(std::mt19937& random) {
  std::uniform_int_distribution<int> width(1, 360), height(1, 230), colour(0, 15), short_run(1, 6),
      long_run(200, 800), run_kind(0, 9);
  // One after the other, so that every compiler draws the same picture: the
  // height first, as GCC on amd64 did.
  const auto height_px = static_cast<std::int16_t>(height(random));
  const auto width_px = static_cast<std::int16_t>(width(random));
  Picture picture(width_px, height_px);
  const int pixels = picture.width() * picture.height();
  for (int done = 0; done < pixels;) {
    const int length = run_kind(random) == 0 ? long_run(random) : short_run(random);
    const int code = colour(random);
    for (int i = 0; i < length && done < pixels; ++i, ++done) {
      picture.plot_pixel(done % picture.width(), done / picture.width(), code);
    }
  }
  return picture;
}

// Random pictures, the same on every run; the second record is of a kind
// that is reported over the first picture.
Bytes random_archive() {
  std::mt19937 random(20170716);
  std::vector<RecordBytes> records;
  records.push_back(egaview::drawn_picture_record(random_picture(random)));
  records.push_back(egaview::picture_record(PictureHeader{7, 16, 16, 0}, Bytes{1, 2, 3}));
  for (int i = 0; i < 4; ++i) records.push_back(egaview::drawn_picture_record(random_picture(random)));
  return egaview::archive_bytes(records);
}

// The first record is of a kind that is reported on the text screen, before
// any picture; a picture follows.
Bytes report_first_archive() {
  std::mt19937 random(19870415);
  const std::vector<RecordBytes> records = {egaview::picture_record(PictureHeader{0, 0, 0, 0}, Bytes{}),
                                            egaview::drawn_picture_record(random_picture(random))};
  return egaview::archive_bytes(records);
}

// An end offset of 0 gives a table of no entries: a run-time error before
// any picture.
Bytes broken_archive() { return Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// How the bytes of a text stand for characters: the console's each for one
// (the page shows them so), a title's as UTF-8.
enum class TextBytes { one_character_each, utf8 };

std::string json_string(std::string_view text, TextBytes bytes = TextBytes::one_character_each) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f || (byte > 0x7f && bytes == TextBytes::one_character_each)) {
      static constexpr char hex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += hex[byte >> 4];
      quoted += hex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The console's plain lines as a JSON list.
std::string json_lines(std::string_view output) {
  std::string list = "[";
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    if (list.size() > 1) list += ", ";
    list += json_string(output.substr(0, end));
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
  }
  return list + "]";
}

Bytes frame_rgb(const egaview::Framebuffer& frame) {
  Bytes rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (const std::uint8_t code : frame.pixels) {
    const std::uint32_t colour = egaview::ega_palette_rgb[code];
    rgb.push_back(static_cast<std::uint8_t>(colour >> 16));
    rgb.push_back(static_cast<std::uint8_t>(colour >> 8));
    rgb.push_back(static_cast<std::uint8_t>(colour));
  }
  return rgb;
}

// Runs the viewer on the archive as the page does (a console that is not
// redirected, so that reports wait for a key) with the first key_count keys
// of the script, then any key, after which the input ends. The frame goes to
// FRAME_STEM.KEY_COUNT.rgb.
std::string step_json(const std::filesystem::path& out_dir, const std::string& name, std::size_t key_count,
                      const std::string& frame_stem) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < key_count; ++i) keys.emplace_back(key_script[i].key_text);
  keys.emplace_back(any_key.key_text);
  egaview::HeadlessOptions options;
  options.redirection = {false, false};
  egaview::HeadlessHost host(keys, options);
  egaview::Platform platform(host, {name});
  const int exit_status = egaview::run_program(platform, egaview::run_viewer);

  std::string frame = "null";
  std::string title = "null";
  if (host.frames_presented() > 0) {
    title = json_string(host.screen_titles().empty() ? host.screen_title() : host.screen_titles().back(),
                        TextBytes::utf8);
    const std::string frame_name = frame_stem + "." + std::to_string(key_count) + ".rgb";
    const Bytes rgb = frame_rgb(host.shown_frame());
    write_file(out_dir / frame_name, rgb.data(), rgb.size());
    frame = json_string(frame_name);
  }
  return "{\"frame\": " + frame + ", \"title\": " + title + ", \"text\": " + json_lines(host.output()) +
         ", \"exit_status\": " + std::to_string(exit_status) + "}";
}

// archive: nullptr for a name that names no file.
std::string archive_json(const std::filesystem::path& out_dir, const std::string& name,
                         const Bytes* archive) {
  if (archive != nullptr) write_file(name, archive->data(), archive->size());
  std::string steps;
  for (std::size_t key_count = 0; key_count <= std::size(key_script); ++key_count) {
    if (!steps.empty()) steps += ",\n    ";
    steps += step_json(out_dir, name, key_count, name);
  }
  return "{\"name\": " + json_string(name) + ", \"steps\": [\n    " + steps + "]}";
}

// A little archive of its own for each served file, so that each shows its
// own picture.
Bytes one_picture_archive(std::uint32_t seed) {
  std::mt19937 random(seed);
  const std::vector<RecordBytes> records = {egaview::drawn_picture_record(random_picture(random))};
  return egaview::archive_bytes(records);
}

// Names a link may give, with the files and folders served beside the page
// (and one above it) that they find or miss: characters that a URL gives a
// meaning, non-ASCII letters, folders that are there and that are not, ".."
// and names the viewer refuses, addresses among them.
std::string names_json(const std::filesystem::path& out_dir) {
  const char* const served_files[] = {
      "a#b.arc", "100%.arc",          "two words.arc", "\xC3\xA9t\xC3\xA9.arc",
      "a?b.arc", "folder/inside.arc", "../up.arc"};
  std::filesystem::create_directory("folder");
  std::uint32_t seed = 1;
  for (const char* file : served_files) {
    const Bytes archive = one_picture_archive(seed++);
    write_file(file, archive.data(), archive.size());
  }
  const std::string_view names[] = {
      "a#b.arc",
      "100%.arc",
      "two words.arc",
      "\xC3\xA9t\xC3\xA9.arc",
      "  demo.arc  ",
      "folder/inside.arc",
      "folder//inside.arc",
      "folder/gone.arc",
      "folder",
      "folder/",
      "sub/gone.arc",
      "gone/../demo.arc",
      "folder/../demo.arc",
      "./demo.arc",
      "../up.arc",
      "a?b.arc",
      "http://127.0.0.1/t.arc",
      "javascript:alert(1)",
      "data:,x",
  };
  std::string list;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (!list.empty()) list += ",\n  ";
    const std::string name(names[i]);
    list += "{\"name\": " + json_string(name, TextBytes::utf8) +
            ", \"step\": " + step_json(out_dir, name, 0, "name-" + std::to_string(i)) + "}";
  }
  return "[\n  " + list + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: web_page_fixtures DEMO_ARCHIVE OUT_DIR\n";
    return 2;
  }
  try {
    const std::filesystem::path out_dir = std::filesystem::absolute(argv[2]);
    const Bytes demo = read_file(argv[1]);
    std::filesystem::create_directories(out_dir / "served" / "page");
    // The viewer opens the archive by the name alone, in the page's folder.
    std::filesystem::current_path(out_dir / "served" / "page");
    const Bytes random = random_archive();
    const Bytes report_first = report_first_archive();
    const Bytes broken = broken_archive();
    std::string keys;
    for (const ScriptKey& key : key_script) {
      if (!keys.empty()) keys += ", ";
      keys += json_string(key.browser_name);
    }
    // One archive after the other: the names find the archives written before them.
    std::string archives = archive_json(out_dir, "demo.arc", &demo);
    archives += ",\n  " + archive_json(out_dir, "random.arc", &random);
    archives += ",\n  " + archive_json(out_dir, "report.arc", &report_first);
    archives += ",\n  " + archive_json(out_dir, "broken.arc", &broken);
    archives += ",\n  " + archive_json(out_dir, "missing.arc", nullptr);
    const std::string names = names_json(out_dir);
    const std::string json = "{\"keys\": [" + keys + "], \"any_key\": " + json_string(any_key.browser_name) +
                             ",\n \"archives\": [\n  " + archives + "],\n \"names\": " + names + "}\n";
    write_file(out_dir / "fixtures.json", json.data(), json.size());
  } catch (const std::exception& error) {
    std::cerr << "web_page_fixtures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
