/*
 * Checks that, once the aliases are added, fontconfig answers the dialog's Japanese face names
 * with a font that has Japanese characters. The test skips when no such font is installed, then
 * adds the aliases, then asks for each face as a program drawing text would. The lookups share
 * fontconfig's current configuration, so the aliases have to be added before the first match.
 */
#include "platform/gtk/font_alias.h"

#include <fontconfig/fontconfig.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// The family fontconfig picks for `face`, and whether it draws kana.
struct Match {
    std::string family;
    bool drawsKana;
};

Match MatchFace(const char* face) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    Match match{"", false};
    if (font != nullptr) {
        FcChar8* family = nullptr;
        // The string belongs to the matched pattern, so it is copied before that pattern is
        // destroyed.
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
            match.family = reinterpret_cast<const char*>(family);
        }
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch) {
            // Both a katakana and a kanji are required, so a font with kana alone does not pass.
            match.drawsKana = FcCharSetHasChar(characters, 0x30B4) && FcCharSetHasChar(characters, 0x5909);  // ゴ 変
        }
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return match;
}

bool JapaneseFontInstalled() {
    // Lists installed fonts by language and involves no alias, so the skip does not depend on the
    // code under test.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool any = fonts != nullptr && fonts->nfont > 0;
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return any;
}

TEST(FontAlias, TheTemplatesFaceBecomesAJapaneseFont) {
    if (!JapaneseFontInstalled()) GTEST_SKIP() << "no Japanese font installed (scripts/install-deps installs one)";
    ASSERT_TRUE(AddDialogFontAliases());
    for (const char* face : {"ＭＳ Ｐゴシック", "MS PGothic"}) {
        Match match = MatchFace(face);
        EXPECT_TRUE(match.drawsKana) << face << " became " << match.family;
    }
    // Fontconfig keeps its configuration until told to let it go.
    FcFini();
}

}  // namespace
