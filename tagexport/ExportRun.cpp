#include "tagexport/ExportRun.h"

#include <iostream>
#include <vector>

#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "tag/RUNFILES.h"

ExportRun::ExportRun(KXOdbcConnect& connection)
    : connection(connection),
      blocks([this](KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                    const Euit_ParmList& targetKey) {
        list.checkRelation(sourceType, sourceKey, targetType, targetKey);
      }) {
  tagFile.warn = [this](const KXRC& warning) { warn(warning); };
  tagFile.keyText = [this](const DIRBase& object) {
    Euit_ParmList key;
    list.keyOf(const_cast<DIRBase*>(&object), key);
    return key.toString();
  };
}

void ExportRun::warn(const KXRC& warning) {
  // An insert goes into the text after the lookup, which would cut it at
  // 512 bytes: a name of the list is shown as far as it was read.
  KXRC marked = warning;
  std::vector<KXSTRING> inserts;
  for (KXSTRING& token : marked.tokens) {
    if (token.empty()) continue;
    inserts.push_back(token);
    token.assign(1, static_cast<wchar_t>(0xE000 + inserts.size() - 1));
  }
  KXResolveMessage resolver;
  const KXSTRING marks = run_message_text(resolver, marked);
  // A message may name an insert more than once: each place gets it.
  KXSTRING text;
  for (const wchar_t c : marks) {
    const size_t i = static_cast<size_t>(c) - 0xE000;
    if (c >= 0xE000 && i < inserts.size())
      text += kx::escapeControls(kx::maskText(inserts[i]));
    else
      text += c;
  }
  std::cout << "*** Warning: " << kx::toUtf8(text) << '\n';
  std::cout.flush();
  last = warning;
  lastText = text;
}
