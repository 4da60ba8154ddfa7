// The command line of one egaarc command: options and operands.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace egaview::egaarc {

enum class OptionValue { none, required };

struct OptionDefinition {
  std::string_view long_name;   // "--scale"
  std::string_view short_name;  // "-o", or empty
  OptionValue value;
};

class ParsedArguments {
 public:
  std::vector<std::string> operands;

  bool has(std::string_view long_name) const { return options_.contains(long_name); }
  // The value given to the option, if it was given.
  std::optional<std::string> value(std::string_view long_name) const;
  // The option's value as a whole number from lowest to highest, or
  // fallback when it was not given. Throws a usage error otherwise.
  int whole_number(std::string_view long_name, int lowest, int highest, int fallback) const;

 private:
  friend ParsedArguments parse_arguments(std::string_view, std::span<const std::string>,
                                         std::span<const OptionDefinition>);
  std::string command_;
  std::map<std::string, std::string, std::less<>> options_;
};

// Options may come anywhere among the operands, as "--name VALUE",
// "--name=VALUE", "-o VALUE" or "-oVALUE"; "--" ends the options, and "-"
// alone or before a digit ("-5", a range of pictures) is an operand. An unknown option, a missing value or an
// option given twice throws a usage error that names the command.
ParsedArguments parse_arguments(std::string_view command, std::span<const std::string> arguments,
                                std::span<const OptionDefinition> definitions);

}  // namespace egaview::egaarc
