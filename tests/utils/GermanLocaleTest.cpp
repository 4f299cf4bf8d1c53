// Number texts do not depend on the process locale nor on Qt's default locale: the whole test
// runs under a German C locale (decimal comma, "." grouping) and a German QLocale.
#include "platform/NumberText.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <string>

using namespace rir;

namespace {

// Makes a German number locale available: the installed one when there is one, else one
// compiled here with localedef from a minimal definition into a folder named by LOCPATH.
class GermanLocale {
public:
    GermanLocale()
    {
        m_savedAll = std::setlocale(LC_ALL, nullptr);
        m_savedQt = QLocale();
        m_savedLocPath = qgetenv("LOCPATH");
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_active = true;
                break;
            }
        }
        if (!m_active && compileMinimal())
            m_active = std::setlocale(LC_ALL, "de_TEST") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_savedAll.c_str());
        QLocale::setDefault(m_savedQt);
        if (m_savedLocPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", m_savedLocPath);
    }

    bool active() const { return m_active; }

private:
    bool compileMinimal()
    {
        if (!m_dir.isValid())
            return false;
        QByteArray charmap = "<code_set_name> RIRTEST\n<comment_char> %\n<escape_char> /\nCHARMAP\n";
        for (int i = 0; i < 128; ++i)
            charmap += QByteArray("<U00") + QByteArray::number(i, 16).rightJustified(2, '0').toUpper()
                + "> /x" + QByteArray::number(i, 16).rightJustified(2, '0') + "\n";
        charmap += "END CHARMAP\n";
        const QByteArray source = "comment_char %\nescape_char /\nLC_CTYPE\nEND LC_CTYPE\n"
                                  "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                  "grouping 3;3\nEND LC_NUMERIC\n";
        const QString dir = m_dir.path();
        for (const auto& [name, bytes] : {std::pair{"charmap", charmap}, std::pair{"de_TEST.src", source}}) {
            QFile f(dir + u'/' + QString::fromLatin1(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return false;
        }
        QProcess p;
        p.start(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-f"), dir + QStringLiteral("/charmap"),
                                              QStringLiteral("-i"), dir + QStringLiteral("/de_TEST.src"), dir + QStringLiteral("/de_TEST")});
        if (!p.waitForFinished(60000))
            return false;
        qputenv("LOCPATH", dir.toLocal8Bit());
        return QFile::exists(dir + QStringLiteral("/de_TEST/LC_NUMERIC"));
    }

    std::string m_savedAll;
    QLocale m_savedQt;
    QByteArray m_savedLocPath;
    QTemporaryDir m_dir;
    bool m_active = false;
};

} // namespace

TEST(GermanLocale, NumberTextsDoNotChange)
{
    GermanLocale german;
    ASSERT_TRUE(german.active()) << "no German number locale could be installed or made";

    // The environment really is German: the C library and Qt write a decimal comma.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1,5");
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(QLocale().toString(1.5), "1,5");

    // Locale-free number text.
    EXPECT_EQ(numtext::formatGeneral(1234.5), "1234.5");
    EXPECT_EQ(numtext::formatGeneral(1.5e-7), "1.5E-7");
    EXPECT_EQ(numtext::formatFixed(0.25, 3), "0.250");
    EXPECT_EQ(numtext::formatShortest(0.1), "0.1");
    EXPECT_EQ(numtext::parseDouble(u"1.5"), 1.5);
    EXPECT_FALSE(numtext::parseDouble(u"1,5").has_value());
    EXPECT_EQ(numtext::parseInt(u"-42"), -42);

    // The authors' number formats.
    EXPECT_EQ(FormatNumberLike(u"#,###.##", 1234.5), "1,234.50");
    EXPECT_EQ(FormatNumberLike(u"-.###", 10), "10.000");
    EXPECT_EQ(FormatNumberLike(u"($#.##)", -5), "$(5.00)");
    EXPECT_EQ(FormatNumberLike(u"##.##E##", 12345), "12.35E3");
    EXPECT_EQ(ParseNumberText(u"1,234.50"), 1234.5);
    EXPECT_EQ(ParseNumberText(u"@CNUM{2.5}"), 2.5);
    EXPECT_EQ(FormatSignificant(3, 0.0123456), "0.0123");
    EXPECT_EQ(FormatDuration(3725), "01:02:05");
    EXPECT_EQ(RectToText(QRect(QPoint(1, 2), QPoint(3, 4))), "2,1,4,3");
    EXPECT_EQ(RoundToPower(-2, 2.675), 2.68);
}
