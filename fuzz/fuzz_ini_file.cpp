// The INI engine on any file: the input is the file (in a temporary folder), with a few
// bytes at its end choosing one write. Every section and key is read, the key is written,
// and everything is read again, by the writing object and by a fresh one. The written key
// reads back, every other key reads as before, sections and keys keep their order (a new
// key last in its section, a new section last in the file), and every line but the written
// one stands byte for byte. Text that UTF-8 cannot hold (a lone surrogate) is either refused,
// leaving the file as it was, or held with U+FFFD in its place and found by the name as
// given; any other write must succeed.

#include "Property.h"

#include "core/Error.h"
#include "core/files/IniFile.h"
#include "core/text/AsciiText.h"
#include "core/text/LegacyText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using TValues = QList<std::pair<QString, QString>>;

struct TState
{
    QStringList Sections;
    std::vector<TValues> Values; // per section, in the order of Sections
};

TState ReadAll(const TIniFile& ini)
{
    TState state;
    state.Sections = ini.ReadSections();
    for (const QString& section : state.Sections)
        state.Values.push_back(ini.ReadSectionValues(section));
    return state;
}

QString Describe(const TState& state)
{
    QString text;
    for (size_t i = 0; i < state.Values.size(); ++i) {
        text += u'[' + Escaped(state.Sections[qsizetype(i)]) + u"]\n"_qs;
        for (const auto& [key, value] : state.Values[i])
            text += u"  "_qs + Escaped(key) + u" = "_qs + Escaped(value) + u'\n';
    }
    return text;
}

qsizetype IndexOfAscii(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (SameTextAscii(names[i], name))
            return i;
    }
    return -1;
}

QString FlipAsciiCase(QString text)
{
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    return text;
}

// The text as a file can hold it: each lone surrogate (half of a pair) becomes U+FFFD.
QString Storable(const QString& text)
{
    QString stored = text;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i].isHighSurrogate() && i + 1 < stored.size() && stored[i + 1].isLowSurrogate())
            ++i;
        else if (stored[i].isSurrogate())
            stored[i] = QChar::ReplacementCharacter;
    }
    return stored;
}

// The bytes at the end of the input that choose the write, taken from the back so that a
// seed file keeps its front as it stands.
class TChoices
{
public:
    TChoices(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    uint8_t Byte() { return FSize == 0 ? 0 : FData[--FSize]; }
    size_t Rest() const { return FSize; }

    QString Text()
    {
        // What names and values can hold, and what would make them read as something else.
        static const QStringList pieces = {u"a"_qs,
                                           u"Key"_qs,
                                           u"7"_qs,
                                           u" "_qs,
                                           u"\t"_qs,
                                           u"="_qs,
                                           u";"_qs,
                                           u"#"_qs,
                                           u"["_qs,
                                           u"]"_qs,
                                           u"\""_qs,
                                           u"é"_qs,
                                           u"€"_qs,
                                           u"ł"_qs,
                                           u"中"_qs,
                                           u"\u00a0"_qs,
                                           u"😀"_qs,
                                           u"\r"_qs,
                                           u"\n"_qs,
                                           u"\u0001"_qs,
                                           u"Ã©"_qs,
                                           QString(QChar(0xD800)),
                                           QString(QChar(0xDC00))};
        QString text;
        const int length = Byte() % 6;
        for (int i = 0; i < length; ++i)
            text += pieces[Byte() % pieces.size()];
        return text;
    }

private:
    const uint8_t* FData;
    size_t FSize;
};

// Only what a line can carry: no line breaks or control characters, no blanks around it.
QString LineSafe(QString text, const QString& banned)
{
    text.removeIf([&](QChar c) {
        return c == u'\r' || c == u'\n' || (c.unicode() < 0x20 && c != u'\t') || banned.contains(c);
    });
    while (!text.isEmpty() && text.front().isSpace())
        text.remove(0, 1);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// "[name]" followed by nothing but blanks or a ';' comment, whichever ']' ends the name.
bool ReadsAsHeader(const QString& line)
{
    if (!line.startsWith(u'['))
        return false;
    for (qsizetype close = line.indexOf(u']'); close >= 0; close = line.indexOf(u']', close + 1)) {
        const QString rest = line.mid(close + 1).trimmed();
        if (rest.isEmpty() || rest.startsWith(u';'))
            return true;
    }
    return false;
}

QString KeyName(QString text)
{
    text = LineSafe(text, u"="_qs);
    // A key that begins like a comment or a header would not be a key.
    while (!text.isEmpty() && (text.front() == u';' || text.front() == u'['))
        text = LineSafe(text.mid(1), u"="_qs);
    return text.isEmpty() ? u"k"_qs : text;
}

QString SectionName(const QString& text)
{
    const QString name = LineSafe(text, u"[];"_qs);
    return name.isEmpty() ? u"s"_qs : name;
}

QString Value(const QString& text)
{
    QString value = LineSafe(text, QString());
    // Quotes around a whole value are taken away by some readers of INI files.
    while (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
        value.chop(1);
        value = LineSafe(value, QString());
    }
    return value;
}

struct TLine
{
    QByteArray Text;
    QByteArray End;
};

// CR LF, LF and CR end lines.
std::vector<TLine> SplitLines(const QByteArray& bytes)
{
    std::vector<TLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        TLine line{bytes.mid(start, end - start), {}};
        if (end < bytes.size())
            line.End = bytes.mid(
                end,
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        start = end + line.End.size();
        lines.push_back(line);
    }
    return lines;
}

QString Decoded(const QByteArray& bytes, bool legacy)
{
    return legacy ? FromWindows1252(bytes) : QString::fromUtf8(bytes);
}

// Every line but the written one keeps its bytes; when the file had to change its encoding,
// its text. Only the written line changes, or one or two lines (key, header and key) are
// added, a last line without a line end getting one.
void CheckUntouchedLines(const QByteArray& before, const QByteArray& after, const QString& stored)
{
    const bool legacyBefore = !IsValidUtf8(before);
    const bool legacyAfter = !IsValidUtf8(after);
    const std::vector<TLine> old = SplitLines(before);
    const std::vector<TLine> now = SplitLines(after);
    const auto same = [&](const TLine& a, const TLine& b) {
        if (legacyBefore == legacyAfter)
            return a.Text == b.Text;
        return Decoded(a.Text, legacyBefore) == Decoded(b.Text, legacyAfter);
    };
    size_t head = 0;
    while (head < old.size() && head < now.size() && same(old[head], now[head]) &&
           old[head].End == now[head].End)
        ++head;
    size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           same(old[old.size() - 1 - tail], now[now.size() - 1 - tail]) &&
           old[old.size() - 1 - tail].End == now[now.size() - 1 - tail].End)
        ++tail;
    const size_t oldChanged = old.size() - head - tail;
    const size_t newChanged = now.size() - head - tail;
    // Writing the value a key already has may leave the file as it was.
    const bool unchanged = oldChanged == 0 && newChanged == 0;
    const bool replaced = oldChanged == 1 && newChanged == 1;
    const bool added = oldChanged == 0 && (newChanged == 1 || newChanged == 2);
    const bool addedAfterCutLine = oldChanged == 1 && (newChanged == 2 || newChanged == 3) &&
                                   head + 1 == old.size() && old[head].End.isEmpty() &&
                                   same(old[head], now[head]);
    const QByteArray encoded = legacyAfter ? ToWindows1252(stored) : stored.toUtf8();
    bool valueWritten = false;
    for (size_t i = head; i < head + newChanged; ++i)
        valueWritten = valueWritten || now[i].Text.contains(encoded);
    CheckProperty(unchanged || ((replaced || added || addedAfterCutLine) && valueWritten),
                  "only the written line changes or is added",
                  QStringLiteral("lines before %1, after %2; same at the start %3, at the end %4")
                          .arg(old.size())
                          .arg(now.size())
                          .arg(head)
                          .arg(tail) +
                      u"\nbefore: "_qs + QString::fromLatin1(before.toPercentEncoding(" =[];")) +
                      u"\nafter:  "_qs + QString::fromLatin1(after.toPercentEncoding(" =[];")));
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString& FilePath()
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(u"fuzz.ini"_qs);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Anything the engine keeps in the user's folders goes to the test folders instead.
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TChoices choices(data, size);
    const int kind = choices.Byte() % 4;
    const bool flipCase = choices.Byte() % 2 == 1;
    const uint8_t pick = choices.Byte();
    const QString newSection = SectionName(choices.Text());
    const QString newKey = KeyName(choices.Text());
    QString value = Value(choices.Text());
    const QByteArray before(reinterpret_cast<const char*>(data), qsizetype(choices.Rest()));

    const QString& path = FilePath();
    QFile::remove(path);
    if (!before.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(before) != before.size())
            return 0;
    }

    TIniFile ini(path);
    const TState old = ReadAll(ini);

    // Which key: an existing one, a new one in an existing section, or one in a new section.
    QString section = newSection;
    QString key = newKey;
    if (!old.Sections.isEmpty() && kind < 3) {
        const size_t index = pick % old.Values.size();
        section = old.Sections[qsizetype(index)];
        const TValues& values = old.Values[index];
        if (kind < 2 && !values.isEmpty())
            key = values[pick % values.size()].first;
        if (flipCase) {
            section = FlipAsciiCase(section);
            key = FlipAsciiCase(key);
        }
    }
    // A key that begins with '[' would make a header line with a value that has a ']'
    // followed only by blanks or a ';' comment.
    while (key.startsWith(u'[') && ReadsAsHeader(key + u'=' + value))
        value = LineSafe(value.chopped(1), QString());
    const QString storedSection = Storable(section);
    const QString storedKey = Storable(key);
    const QString storedValue = Storable(value);

    // What everything should read after the write.
    TState expected = old;
    qsizetype sectionIndex = IndexOfAscii(expected.Sections, storedSection);
    if (sectionIndex < 0) {
        expected.Sections.append(storedSection);
        expected.Values.push_back({});
        sectionIndex = expected.Sections.size() - 1;
    }
    TValues& sectionValues = expected.Values[size_t(sectionIndex)];
    auto entry = std::find_if(sectionValues.begin(), sectionValues.end(), [&](const auto& pair) {
        return SameTextAscii(pair.first, storedKey);
    });
    if (entry != sectionValues.end())
        entry->second = storedValue;
    else
        sectionValues.append({storedKey, storedValue});

    const QString what = QStringLiteral("write [%1] %2 = %3\nbefore:\n")
                             .arg(Escaped(section), Escaped(key), Escaped(value)) +
                         Describe(old);
    try {
        ini.WriteString(section, key, value);
    } catch (const TError&) {
        CheckProperty(storedSection != section || storedKey != key || storedValue != value,
                      "a write of text that a file can hold is not refused", what);
        CheckProperty(FileBytes(path) == before, "a refused write leaves the file as it was", what);
        return 0;
    }
    const QString missing = u"\r(missing)"_qs;
    CheckProperty(ini.ReadString(section, key, missing) == storedValue,
                  "the written key reads back",
                  what + u"read: "_qs + Escaped(ini.ReadString(section, key, missing)));
    const TIniFile fresh(path);
    CheckProperty(fresh.ReadString(section, key, missing) == storedValue,
                  "the written key reads back in a fresh reader", what);
    const TState again = ReadAll(ini);
    CheckProperty(again.Sections == expected.Sections && again.Values == expected.Values,
                  "every other key reads as before", what + u"after:\n"_qs + Describe(again));
    const TState freshState = ReadAll(fresh);
    CheckProperty(freshState.Sections == expected.Sections && freshState.Values == expected.Values,
                  "every other key reads as before in a fresh reader",
                  what + u"after:\n"_qs + Describe(freshState));
    CheckUntouchedLines(before, FileBytes(path), storedValue);
    return 0;
}
