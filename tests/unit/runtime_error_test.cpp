// The parts of the run-time error report that come from the failing call.
#include "platform/services/runtime_error.h"

#include <gtest/gtest.h>

namespace egaview {
namespace {

TEST(RuntimeError, MessagesAreTheFixedTexts) {
  const struct {
    ErrorCode code;
    const char* message;
  } cases[] = {
      {ErrorCode::illegal_function_call, "Illegal function call"},
      {ErrorCode::out_of_memory, "Out of memory"},
      {ErrorCode::subscript_out_of_range, "Subscript out of range"},
      {ErrorCode::device_fault, "Device fault"},
      {ErrorCode::bad_file_name_or_number, "Bad file name or number"},
      {ErrorCode::file_not_found, "File not found"},
      {ErrorCode::file_already_open, "File already open"},
      {ErrorCode::device_io_error, "Device I/O error"},
      {ErrorCode::bad_record_number, "Bad record number"},
      {ErrorCode::bad_file_name, "Bad file name"},
      {ErrorCode::too_many_files, "Too many files"},
      {ErrorCode::device_unavailable, "Device unavailable"},
      {ErrorCode::permission_denied, "Permission denied"},
      {ErrorCode::disk_not_ready, "Disk not ready"},
      {ErrorCode::disk_media_error, "Disk-media error"},
      {ErrorCode::path_file_access_error, "Path/File access error"},
      {ErrorCode::path_not_found, "Path not found"},
  };
  // The numeric code in the failure message tells which row failed, since the loop goes on after a
  // mismatch.
  for (const auto& c : cases) EXPECT_EQ(error_message(c.code), c.message) << static_cast<int>(c.code);
}

TEST(RuntimeError, RaiseThrowsTheCodeAndTheCallersLocation) {
  // The location is taken on its own line and passed in, so the error must carry this line and not
  // that of the raise call below.
  const auto here = std::source_location::current();
  try {
    raise_runtime_error(ErrorCode::bad_record_number, here);
    // Reached only if the call returns; an exception of another type passes the handler and also
    // fails the test.
    FAIL() << "raise_runtime_error returned";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::bad_record_number);
    EXPECT_EQ(error.where.line(), here.line());
  }
}

// The name comes from the path of this file, so renaming the file changes the expected text.
TEST(RuntimeError, ModuleNameIsTheUpperCasedStemCutOrPaddedToEight) {
  // This file's stem is "runtime_error_test": cut to eight characters.
  EXPECT_EQ(error_module_name(std::source_location::current()), "RUNTIME_");
}

TEST(RuntimeError, AddressIsStablePerCallSiteAndEndsInTheLine) {
  const auto where = std::source_location::current();
  const std::string address = error_address(where);
  // This stops the test on a wrong length, because the index and substr(5) below rely on it.
  ASSERT_EQ(address.size(), 9u);
  EXPECT_EQ(address[4], ':');
  EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF:"), std::string::npos);
  EXPECT_EQ(std::stoul(address.substr(5), nullptr, 16), where.line());
  // A second call with the same location must give the same text, so nothing may vary between
  // calls.
  EXPECT_EQ(error_address(where), address);
}

}  // namespace
}  // namespace egaview
