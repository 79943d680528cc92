// The child-process runner on Windows: programs only, since there is no fork to run a piece of
// this process in a child.

#include "child_process.hpp"

#include <windows.h>

#include "text.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace shell::fake {

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// This process's environment with `env` ("NAME=value") set over it, as a block for
// CreateProcessW. Names compare without case, as Windows compares them.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  const auto name_of = [](const std::wstring& entry) {
    return entry.substr(0, entry.find(L'=', 1));
  };
  for (const std::string& e : env) {
    const std::wstring entry = win::to_utf16(e);
    const std::wstring name = name_of(entry);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::wstring& old) {
                                   return CompareStringOrdinal(name_of(old).c_str(), -1,
                                                               name.c_str(), -1,
                                                               TRUE) == CSTR_EQUAL;
                                 }),
                  entries.end());
    entries.push_back(entry);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

constexpr DWORD kChildMilliseconds = 20000;

// Owns a handle: every way out of run_program, a throw included, closes what it opened.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&&) = delete;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void close() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// What went wrong, with the system's code and its text: a start that fails under load or on a
// fresh machine must say why.
[[noreturn]] void fail(const std::string& what, DWORD code) {
  throw std::runtime_error(what + " (error " + std::to_string(code) + ": " +
                           win::system_message(code) + ")");
}

// Reads a pipe to its end. The C runtime writes text streams with CRLF line ends on Windows; the
// result carries plain LF, as on Linux, so the same expected texts serve.
void drain(Handle pipe, std::string& into) {
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe.get(), buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
  std::string plain;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (!(into[i] == '\r' && i + 1 < into.size() && into[i + 1] == '\n')) plain += into[i];
  }
  into = std::move(plain);
}

// Runs the child with its standard error going into a pipe the result collects, or, when
// `to_pipe` is false, to `error` as it stands.
ChildResult run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, bool to_pipe, HANDLE error) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) {
    const DWORD code = GetLastError();
    fail("CreatePipe failed", code);
  }
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

  std::wstring command_line;
  for (const std::string& a : args)
    command_line += (command_line.empty() ? L"" : L" ") + quoted(win::to_utf16(a));
  const std::string shown = win::to_utf8(command_line);
  std::wstring block = environment_block(env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write.get();
  startup.hStdError = to_pipe ? err_write.get() : error;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(win::to_utf16(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
    const DWORD code = GetLastError();
    fail("CreateProcessW failed for " + program + " with the command line " + shown, code);
  }
  Handle process(info.hProcess);
  CloseHandle(info.hThread);
  // The child holds its own copies now: the pipes end when it does.
  out_write.close();
  err_write.close();
  if (!to_pipe) err_read.close();

  ChildResult result;
  std::thread out_reader, err_reader;
  try {
    out_reader = std::thread(drain, std::move(out_read), std::ref(result.output));
    if (to_pipe)
      err_reader = std::thread(drain, std::move(err_read), std::ref(result.error_output));
  } catch (...) {
    // A reader that cannot be started must not leave the child running behind the throw.
    TerminateProcess(process.get(), 1);
    if (out_reader.joinable()) out_reader.join();
    throw;
  }
  // A child that does not end must not hang the test; a child ended this way has no exit code.
  const bool ended = WaitForSingleObject(process.get(), kChildMilliseconds) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.get(), 1);
  out_reader.join();
  if (err_reader.joinable()) err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  result.exit_code = ended ? static_cast<int>(code) : -1;
  return result;
}

}  // namespace

ChildResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env) {
  return run(program, args, env, true, nullptr);
}

ChildResult run_program_with_error(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env, void* error) {
  return run(program, args, env, false, error);
}

}  // namespace shell::fake
