// The Linux half of the tool's platform layer.
#include <dlfcn.h>
#include <iconv.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform.hpp"
#include "tessel/tessel.hpp"

namespace tessel_cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  // The terminal and the shell hand programs UTF-8 here.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void prepare_output() {}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int terminal_columns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

bool run_catching(const std::function<void()>& call, std::string& message) {
  try {
    call();
  } catch (const tessel::Error& e) {
    message = e.what();
    return false;
  }
  return true;
}

std::string with_native_separators(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// Here such an error is a C++ exception, which main catches.
bool stray_library_error(std::string&) { return false; }

namespace {

// iconv's name of a code page.
std::string iconv_name(int code_page) {
  switch (code_page) {
    case 65001: return "UTF-8";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    default: return "CP" + std::to_string(code_page);
  }
}

class IconvConverter final : public CodePageConverter {
 public:
  IconvConverter(iconv_t in, iconv_t out) : in_(in), out_(out) {}
  ~IconvConverter() override {
    iconv_close(in_);
    iconv_close(out_);
  }
  std::optional<std::string> to_utf8(std::string_view bytes) override { return run(in_, bytes, 4); }
  std::optional<std::string> from_utf8(std::string_view utf8) override { return run(out_, utf8, 2); }

 private:
  // The whole text through cd, or nothing at the first sequence it cannot convert.
  static std::optional<std::string> run(iconv_t cd, std::string_view text, size_t growth) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start
    std::string out(text.size() * growth + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* at = out.data();
    size_t out_left = out.size();
    while (in_left > 0) {
      if (iconv(cd, &in, &in_left, &at, &out_left) == static_cast<size_t>(-1)) {
        if (errno != E2BIG) return std::nullopt;
        const size_t used = static_cast<size_t>(at - out.data());
        out.resize(out.size() * 2);
        at = out.data() + used;
        out_left = out.size() - used;
      }
    }
    if (iconv(cd, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(static_cast<size_t>(at - out.data()));
    return out;
  }

  iconv_t in_, out_;
};

}  // namespace

std::unique_ptr<CodePageConverter> open_code_page(int code_page) {
  const std::string name = iconv_name(code_page);
  const iconv_t in = iconv_open("UTF-8", name.c_str());
  if (in == reinterpret_cast<iconv_t>(-1)) return nullptr;
  const iconv_t out = iconv_open(name.c_str(), "UTF-8");
  if (out == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(in);
    return nullptr;
  }
  return std::make_unique<IconvConverter>(in, out);
}

TesselAtoiFn find_exported_atoi() {
  // The library exports its routines under its own version node, so a versioned look-up finds
  // its atoi and never the C library's.
  return reinterpret_cast<TesselAtoiFn>(dlvsym(RTLD_DEFAULT, "atoi", "TESSEL_1.0"));
}

}  // namespace tessel_cli
