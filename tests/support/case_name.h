// Names for the cases of parameterised tests, so that a test's name says
// its case. GoogleTest takes letters, digits and underscores only.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

// The words of a text joined by underscores: every run of characters other
// than letters and digits is one underscore, none at either end; "empty"
// for a text without words ("D:\CAM\IMAGE.CFG" gives "D_CAM_IMAGE_CFG").
inline std::string case_name(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "empty" : name;
}

// A value with its signs, blanks and decimal points in words, as they make
// the case: through case_name, " -2.5" reads "blank_minus_2_point_5".
inline std::string spelled(std::string_view value) {
    auto digit = [&](std::size_t i) { return i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); };
    std::string words;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '-') words += " minus ";
        else if (c == '+') words += " plus ";
        else if (c == '.' && digit(i + 1) && (i == 0 || digit(i - 1))) words += " point ";
        else if (std::isspace(static_cast<unsigned char>(c))) words += " blank ";
        else words += c;
    }
    return words;
}

// A command line's arguments: an option's dashes read "opt" ("-v" gives
// "opt_v"), a lone dash "dash", no arguments at all "no_arguments".
inline std::string args_name(const std::vector<std::string>& args) {
    std::string words;
    for (const std::string& a : args) {
        std::size_t dashes = a.find_first_not_of('-');
        if (dashes == std::string::npos) words += a.empty() ? " empty" : " dash";
        else words += (dashes ? " opt " : " ") + a.substr(dashes);
    }
    return args.empty() ? "no_arguments" : case_name(words);
}

}  // namespace kvtest
