// The child-process runner on Windows: programs only, since there is no fork to run a piece of
// this process in a child.

#include "child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>

namespace shell::fake {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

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
    const std::wstring entry = widen(e);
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

// Reads a pipe to its end. The C runtime writes text streams with CRLF line ends on Windows; the
// result carries plain LF, as on Linux, so the same expected texts serve.
void drain(HANDLE pipe, std::string& into) {
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
  CloseHandle(pipe);
  std::string plain;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (!(into[i] == '\r' && i + 1 < into.size() && into[i + 1] == '\n')) plain += into[i];
  }
  into = std::move(plain);
}

constexpr DWORD kChildMilliseconds = 20000;

}  // namespace

ChildResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring command_line;
  for (const std::string& a : args)
    command_line += (command_line.empty() ? L"" : L" ") + quoted(widen(a));
  std::wstring block = environment_block(env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(widen(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("CreateProcessW failed");
  }
  CloseHandle(process.hThread);

  ChildResult result;
  std::thread out_reader(drain, out_read, std::ref(result.output));
  std::thread err_reader(drain, err_read, std::ref(result.error_output));
  // A child that does not end must not hang the test; a child ended this way has no exit code.
  const bool ended = WaitForSingleObject(process.hProcess, kChildMilliseconds) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 1);
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.exit_code = ended ? static_cast<int>(code) : -1;
  return result;
}

}  // namespace shell::fake
