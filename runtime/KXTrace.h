// Enter, exit and value lines of the runtime classes. Nothing is written
// unless the trace level is raised above 3, which neither program does.
#pragma once

#include <string>

#include "runtime/KXTypes.h"

namespace kx {

// The runtime modules' trace level; 0 by default.
int traceLevel();
void setTraceLevel(int level);

inline bool tracing() { return traceLevel() > 3; }

// "comnt: ts=<time>: tid=<thread>: <text>"
void traceLine(const std::wstring& text);
// "comnt: ts=<time>: tid=<thread>/<process>: <label>\t Value : <value>"
void traceValue(const std::wstring& label, const std::wstring& value);
void traceValue(const std::wstring& label, long long value);

// Writes the enter line on construction and the exit line on leaving.
class TraceScope {
 public:
  explicit TraceScope(const wchar_t* signature) : signature_(signature) {
    if (tracing()) traceLine(std::wstring(L"enter method ") + signature_);
  }
  ~TraceScope() {
    if (tracing()) traceLine(std::wstring(L"exit method ") + signature_);
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  const wchar_t* signature_;
};

// A line written at every trace level (a handle that would not close).
void reportLine(const char* text);

}  // namespace kx
