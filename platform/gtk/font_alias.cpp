#include "platform/gtk/font_alias.h"

#include <fontconfig/fontconfig.h>

namespace {

// The first of the preferred families that is installed takes the face's
// place; without any of them, the default sans-serif with its own fallbacks.
// The ASCII spelling of the face gets the same rule (a rule's result is not
// looked up again, so it cannot point at the other).
constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>ＭＳ Ｐゴシック</family>
    <prefer>
      <family>IPAPGothic</family><family>IPAexGothic</family><family>IPAGothic</family>
      <family>VL PGothic</family><family>Noto Sans CJK JP</family><family>Source Han Sans JP</family>
    </prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="same">
    <family>MS PGothic</family>
    <prefer>
      <family>IPAPGothic</family><family>IPAexGothic</family><family>IPAGothic</family>
      <family>VL PGothic</family><family>Noto Sans CJK JP</family><family>Source Han Sans JP</family>
    </prefer>
    <default><family>sans-serif</family></default>
  </alias>
</fontconfig>
)";

}  // namespace

bool AddDialogFontAliases() {
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) return false;
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcFalse) == FcTrue;
}
