#include "guess/options.h"

#include <charconv>
#include <system_error>

#include "guess/preview.h"

namespace {

constexpr std::size_t kQuotedCharacters = 60;
constexpr int kMostCandidates = 256;

enum class Name { kTop, kCrib, kDecode, kQuiet, kHelp, kVersion };

struct Known {
  std::string_view longName;
  char shortName;
  bool takesValue;
  Name name;
};

constexpr Known kKnown[] = {
    {"top", 'n', true, Name::kTop},        {"crib", 'c', true, Name::kCrib},
    {"decode", 'd', false, Name::kDecode}, {"quiet", 'q', false, Name::kQuiet},
    {"help", 'h', false, Name::kHelp},     {"version", 'V', false, Name::kVersion},
};

// The option that `name` spells out or is the start of; nothing when it names none or
// starts more than one.
const Known* FindLong(std::string_view name) {
  const Known* found = nullptr;
  int starts = 0;
  for (const Known& option : kKnown) {
    if (option.longName == name) {
      return &option;
    }
    if (option.longName.starts_with(name)) {
      found = &option;
      ++starts;
    }
  }
  return starts == 1 ? found : nullptr;
}

const Known* FindShort(char name) {
  for (const Known& option : kKnown) {
    if (option.shortName == name) {
      return &option;
    }
  }
  return nullptr;
}

std::optional<int> ParseTop(std::string_view value) {
  int top = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), top);
  if (error != std::errc() || end != value.data() + value.size() || top < 1 ||
      top > kMostCandidates) {
    return std::nullopt;
  }
  return top;
}

// Gives `options` what `option` says, with its value when it takes one. Returns false,
// with `problem` set, when the value is wrong.
bool Apply(const Known& option, std::string_view value, Options& options, std::string& problem) {
  switch (option.name) {
    case Name::kTop:
      if (const std::optional<int> top = ParseTop(value)) {
        options.top = *top;
        return true;
      }
      problem = "--top takes a whole number from 1 to 256, not " + Quoted(value);
      return false;
    case Name::kCrib:
      options.crib = std::string(value);
      return true;
    case Name::kDecode:
      options.decode = true;
      return true;
    case Name::kQuiet:
      options.quiet = true;
      return true;
    case Name::kHelp:
      options.action = Options::Action::kHelp;
      return true;
    case Name::kVersion:
      options.action = Options::Action::kVersion;
      return true;
  }
  return true;
}

// The reading of one command line, a word at a time.
class Reader {
 public:
  Reader(const std::vector<std::string_view>& words, std::string& problem)
      : words_(words), problem_(problem) {}

  std::optional<Options> Read() {
    bool optionsEnded = false;
    for (; next_ < words_.size(); ++next_) {
      const std::string_view word = words_[next_];
      bool read = true;
      if (optionsEnded || word == "-" || !word.starts_with('-')) {
        read = AddFile(word);
      } else if (word == "--") {
        optionsEnded = true;
      } else if (word.starts_with("--")) {
        read = ReadLong(word);
      } else {
        read = ReadShort(word);
      }
      if (!read) {
        return std::nullopt;
      }
      if (options_.action != Options::Action::kGuess) {
        return options_;
      }
    }
    if (options_.files.empty()) {
      options_.files.emplace_back("-");
    }
    return options_;
  }

 private:
  bool AddFile(std::string_view word) {
    if (word == "-" && readsStandardInput_) {
      problem_ = "standard input can be read only once, not again as '-'";
      return false;
    }
    readsStandardInput_ = readsStandardInput_ || word == "-";
    options_.files.emplace_back(word);
    return true;
  }

  // The word after the current one, as the value of `shown`; nothing, with the problem
  // said, when the command line ends first.
  std::optional<std::string_view> NextWordFor(std::string_view shown) {
    if (next_ + 1 == words_.size()) {
      problem_ = "option " + Quoted(shown) + " needs a value";
      return std::nullopt;
    }
    return words_[++next_];
  }

  // A word that starts with "--": the option it names, with its value after '=' or in
  // the next word.
  bool ReadLong(std::string_view word) {
    std::string_view name = word.substr(2);
    std::optional<std::string_view> value;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const Known* option = FindLong(name);
    if (option == nullptr || (value && !option->takesValue)) {
      problem_ = "unknown option " + Quoted(word);
      return false;
    }
    if (option->takesValue && !value) {
      value = NextWordFor("--" + std::string(option->longName));
      if (!value) {
        return false;
      }
    }
    return Apply(*option, value.value_or(""), options_, problem_);
  }

  // A word of short options after its '-': flags, and at most one option that takes a
  // value, which is the rest of the word or else the next word.
  bool ReadShort(std::string_view word) {
    for (std::size_t at = 1; at < word.size(); ++at) {
      const std::string shown = {'-', word[at]};
      const Known* option = FindShort(word[at]);
      if (option == nullptr) {
        problem_ = "unknown option " + Quoted(shown);
        return false;
      }
      if (!option->takesValue) {
        Apply(*option, "", options_, problem_);
        if (options_.action != Options::Action::kGuess) {
          return true;
        }
        continue;
      }
      std::optional<std::string_view> value = word.substr(at + 1);
      if (value->empty()) {
        value = NextWordFor(shown);
      }
      return value && Apply(*option, *value, options_, problem_);
    }
    return true;
  }

  const std::vector<std::string_view>& words_;
  std::string& problem_;
  std::size_t next_ = 0;
  bool readsStandardInput_ = false;
  Options options_;
};

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string_view>& words,
                                    std::string& problem) {
  return Reader(words, problem).Read();
}

std::string Quoted(std::string_view word) {
  std::string shown = Preview(word, 0, Utf8Encoding(), '\n', kQuotedCharacters);
  if (Escaped(word).size() > shown.size()) {
    shown += "...";
  }
  return "'" + shown + "'";
}
