/*
 * Checks number formatting with tables of inputs and expected texts: which printf formats are
 * accepted, how a tick is written with one, and how large values are shortened.
 */
#include "ui/TickFormat.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

struct FormatCase {
    const char* format;
    bool accepted;
};

// A format is handed exactly one double, so it must consume exactly that. "%d" expects another
// type, "%*.1f" takes an extra int, and "%Lf" wants a long double. "%%" consumes nothing and may
// stand beside the conversion but not replace it.
TEST(TickFormat, AcceptsOnlyFormatsWithOneFloatingConversion) {
    const FormatCase cases[] = {
        {"%.1f", true},      {"%g", true},          {"%.2f", true},    {"%10.3e", true},
        {"%-+#08.2G", true}, {"m/z %.1f Da", true}, {"%.1f %%", true}, {"%lf", true},
        {"", false},         {"plain", false},      {"%d", false},     {"%s", false},
        {"%n", false},       {"%*.1f", false},      {"%.*f", false},   {"%Lf", false},
        {"%.1f%.1f", false}, {"%.1f%", false},      {"%100f", false},  {"%.100f", false},
        {"%%", false},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(isDoubleFormat(QString::fromLatin1(c.format)), c.accepted) << c.format;
    EXPECT_TRUE(isDoubleFormat(QStringLiteral("%.1f \u00b5s")));
}

TEST(TickFormat, WritesTheValueAndNeverANegativeZero) {
    EXPECT_EQ(formatTick(QStringLiteral("%.1f"), 1234.56), QStringLiteral("1234.6"));
    EXPECT_EQ(formatTick(QStringLiteral("%.1f"), -2.26), QStringLiteral("-2.3"));
    // printf would write "-0.0" here. The sign depends on the rounded text, so -0.06 keeps it as
    // "-0.1".
    EXPECT_EQ(formatTick(QStringLiteral("%.1f"), -1e-14), QStringLiteral("0.0"));
    EXPECT_EQ(formatTick(QStringLiteral("%.2f"), -0.004), QStringLiteral("0.00"));
    EXPECT_EQ(formatTick(QStringLiteral("%.1f"), -0.06), QStringLiteral("-0.1"));
    EXPECT_EQ(formatTick(QStringLiteral("%g Da"), 2000.0), QStringLiteral("2000 Da"));
    EXPECT_EQ(formatTick(QStringLiteral("%.1f \u00b5s"), 2.0), QStringLiteral("2.0 \u00b5s"));
}

// Magnitudes below a thousand get no suffix, and 1500 / 1000 gives "1.5k". 1e-15 counts as zero.
TEST(TickFormat, CompactTicksStayShort) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.0, "0"},       {1e-15, "0"},     {250.0, "250"},   {1500.0, "1.5k"},
                 {100000.0, "100k"}, {-20000.0, "-20k"}, {2.5e6, "2.5M"}, {1e9, "1G"},
                 {0.25, "0.25"},   {125000.0, "125k"}};
    for (const auto& c : cases) EXPECT_EQ(compactTick(c.value), QString::fromLatin1(c.text));
}

}  // namespace
}  // namespace veltrane
