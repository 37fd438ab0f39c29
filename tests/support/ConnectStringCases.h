// Texts with password parts (connect strings, parameter texts) and what is
// left of them once their password values are left out: the import's log
// and the export's tag file must agree on every one of them.
#pragma once

#include <vector>

namespace zeltest {

struct ConnectStringCase {
  const wchar_t* stored;  // as the control database or the tag file holds it
  const wchar_t* shown;   // as the log and the tag file show it
  const char* secret;     // a value that must never show; nullptr for none
};

inline const std::vector<ConnectStringCase>& connectStringCases() {
  static const std::vector<ConnectStringCase> cases = {
      {L"DSN=A;UID=u;PWD=Sec1ret;OPT=1", L"DSN=A;UID=u;PWD=;OPT=1", "Sec1ret"},
      {L"DSN=A;UID=u;pwd=Sec2ret", L"DSN=A;UID=u;pwd=", "Sec2ret"},
      {L"PWD=Sec3a;Pwd=Sec3b;PASSWORD=Sec3c;LOGINPWD=Sec3d;", L"PWD=;Pwd=;PASSWORD=;LOGINPWD=;",
       "Sec3"},
      // A braced value runs to its closing brace ("}}" is a brace inside it).
      {L"DSN=A;Password={Sec4;y}}z};UID=u", L"DSN=A;Password=;UID=u", "Sec4"},
      // "}};" inside braces: the value goes on past it, the ";" ends nothing.
      {L"DSN=X;PWD={ab}};cdsecret};A=1", L"DSN=X;PWD=;A=1", "cdsecret"},
      {L"DSN=X;PWD={}};Sec4b};A=1", L"DSN=X;PWD=;A=1", "Sec4b"},
      {L"DSN=A; PWD = Sec5ret ;UID=u", L"DSN=A; PWD =;UID=u", "Sec5ret"},
      // The key is its last word, whatever stands around it.
      {L"DSN=A;PWD\t=Sec6ret", L"DSN=A;PWD\t=", "Sec6ret"},
      {L"DSN=A;PWD.1=Sec7ret;UID=u", L"DSN=A;PWD.1=;UID=u", "Sec7ret"},
      {L"DSN=A;password_file=/p;DB_Password=Sec8ret;UID=u",
       L"DSN=A;password_file=/p;DB_Password=;UID=u", "Sec8ret"},
      // Inside an unbraced value the scan goes on.
      {L"-x=1 -password=Sec9ret", L"-x=1 -password=", "Sec9ret"},
      // A braced value of another key is its own, braces and all.
      {L"DESC={note;PWD=kept10};UID=u", L"DESC={note;PWD=kept10};UID=u", nullptr},
      {L"DESC={a}};PWD=kept11};UID=u", L"DESC={a}};PWD=kept11};UID=u", nullptr},
      // A key that merely contains the word names no password.
      {L"-passwordfile=/etc/app.cfg -v", L"-passwordfile=/etc/app.cfg -v", nullptr},
      {L"no parts at all", L"no parts at all", nullptr},
  };
  return cases;
}

}  // namespace zeltest
