// The globs as GTK's own file filter applies them: the chooser must show the
// same files that the Windows dialog shows for the tool's two filters.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "platform/gtk/filter_pattern.h"

namespace {

bool Shows(const char* windowsPatterns, const char* name) {
    GtkFileFilter* filter = gtk_file_filter_new();
    g_object_ref_sink(filter);
    for (const std::string& glob : ChooserGlobs(windowsPatterns)) gtk_file_filter_add_pattern(filter, glob.c_str());
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    bool shown = gtk_file_filter_filter(filter, &info);
    g_object_unref(filter);
    return shown;
}

TEST(ChooserFilter, TheSourcePatternIgnoresCaseAndAllFilesShowsEverything) {
    struct Case {
        const char* patterns;
        const char* name;
        bool shown;
    };
    const Case cases[] = {
        {"*.G00", "title.g00", true}, {"*.G00", "TITLE.G00", true},      {"*.G00", "Mixed.g00", true},
        {"*.G00", "表紙.G00", true},  {"*.G00", "title.g00.bak", false}, {"*.G00", "title.bmp", false},
        {"*.G00", "g00", false},      {"*.*", "README", true},  // no dot: Windows shows it under "*.*" as well
        {"*.*", "title.g00", true},   {"a[1].g00", "A[1].G00", true},    {"a[1].g00", "a1.g00", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Shows(test.patterns, test.name), test.shown) << test.patterns << " " << test.name;
}

}  // namespace
