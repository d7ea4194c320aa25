#include "store/IniFile.h"

#include "platform/AsciiText.h"
#include "platform/Error.h"
#include "platform/LegacyText.h"
#include "store/SafeFile.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

enum class TLineKind
{
    Blank,
    Comment,
    Other,
    Header,
    Entry
};

// What one line of text means; names and values without the blanks around them.
struct TLineMeaning
{
    TLineKind Kind = TLineKind::Other;
    QString Name; // section of a header, key of an entry
    QString Value;
};

TLineMeaning ParseLine(QStringView line)
{
    const QStringView text = line.trimmed();
    TLineMeaning meaning;
    if (text.isEmpty()) {
        meaning.Kind = TLineKind::Blank;
        return meaning;
    }
    if (text.front() == u';' || text.front() == u'#') {
        meaning.Kind = TLineKind::Comment;
        return meaning;
    }
    // Only a whole bracketed line is a header, so a key such as "[Elite] Orc" stays a key.
    if (text.front() == u'[' && text.size() >= 2 && text.back() == u']') {
        meaning.Kind = TLineKind::Header;
        meaning.Name = text.mid(1, text.size() - 2).trimmed().toString();
        return meaning;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return meaning;
    const QStringView key = text.left(equals).trimmed();
    if (key.isEmpty())
        return meaning;
    meaning.Kind = TLineKind::Entry;
    meaning.Name = key.toString();
    meaning.Value = text.mid(equals + 1).trimmed().toString();
    return meaning;
}

struct TLine
{
    QByteArray Raw; // the line's bytes as they stand, without its line end
    QByteArray End; // "\r\n", "\n", or empty for a last line without one
};

struct TEntry
{
    QString Key;
    QString Value;
    int Line = 0;
};

struct TSection
{
    QString Name;
    // Where a new key goes: the last line of the section that is neither blank nor a
    // comment, the header when there is none.
    int LastContentLine = 0;
    std::vector<TEntry> Entries;
    QHash<QString, int> EntryIndex; // lower-case key -> first entry of that key
};

// One state of the file: its bytes and what they mean.
struct TContent
{
    QByteArray Bytes;
    // Not valid UTF-8: read and written as Windows-1252, so untouched lines keep their bytes.
    bool Legacy = false;
    std::vector<TLine> Lines;
    std::vector<TSection> Sections;
    QHash<QString, int> SectionIndex; // lower-case name -> first section of that name

    const TSection* FindSection(const QString& name) const
    {
        const auto found = SectionIndex.constFind(LowerAsciiText(name.trimmed()));
        return found == SectionIndex.cend() ? nullptr : &Sections[size_t(*found)];
    }

    const TEntry* FindEntry(const QString& section, const QString& key) const
    {
        const TSection* found = FindSection(section);
        if (!found)
            return nullptr;
        const auto entry = found->EntryIndex.constFind(LowerAsciiText(key.trimmed()));
        return entry == found->EntryIndex.cend() ? nullptr : &found->Entries[size_t(*entry)];
    }

    // The file's first line end; LF for a file that has none yet.
    QByteArray LineEnd() const
    {
        for (const TLine& line : Lines) {
            if (!line.End.isEmpty())
                return line.End;
        }
        return "\n";
    }

    QByteArray Encode(const QString& text) const
    {
        return Legacy ? ToWindows1252(text) : text.toUtf8();
    }

    QByteArray Join() const
    {
        QByteArray bytes;
        bytes.reserve(Bytes.size() + 256);
        for (const TLine& line : Lines) {
            bytes += line.Raw;
            bytes += line.End;
        }
        return bytes;
    }
};

TContent Parse(const QByteArray& bytes)
{
    TContent content;
    content.Bytes = bytes;
    content.Legacy = !IsValidUtf8(bytes);
    const QString text = content.Legacy ? FromWindows1252(bytes) : QString::fromUtf8(bytes);

    // Both encodings keep LF as the one byte 0x0A, so raw and decoded lines split alike.
    qsizetype rawStart = 0;
    qsizetype textStart = 0;
    int currentSection = -1; // -1 also for a repeated section, whose lines are not read
    while (rawStart < bytes.size()) {
        qsizetype rawEnd = bytes.indexOf('\n', rawStart);
        qsizetype textEnd = text.indexOf(u'\n', textStart);
        TLine line;
        if (rawEnd < 0) {
            rawEnd = bytes.size();
            textEnd = text.size();
        } else {
            line.End = "\n";
        }
        qsizetype rawLength = rawEnd - rawStart;
        qsizetype textLength = textEnd - textStart;
        if (!line.End.isEmpty() && rawLength > 0 && bytes[rawEnd - 1] == '\r') {
            line.End = "\r\n";
            --rawLength;
            --textLength;
        }
        line.Raw = bytes.mid(rawStart, rawLength);
        QStringView lineText = QStringView(text).mid(textStart, textLength);
        if (content.Lines.empty() && lineText.startsWith(QChar(0xFEFF)))
            lineText = lineText.mid(1);
        rawStart = rawEnd + 1;
        textStart = textEnd + 1;

        const int lineIndex = int(content.Lines.size());
        const TLineMeaning meaning = ParseLine(lineText);
        const bool isContent =
            meaning.Kind != TLineKind::Blank && meaning.Kind != TLineKind::Comment;
        content.Lines.push_back(std::move(line));

        if (meaning.Kind == TLineKind::Header) {
            const QString lowered = LowerAsciiText(meaning.Name);
            if (content.SectionIndex.contains(lowered)) {
                currentSection = -1;
                continue;
            }
            currentSection = int(content.Sections.size());
            content.SectionIndex.insert(lowered, currentSection);
            TSection section;
            section.Name = meaning.Name;
            section.LastContentLine = lineIndex;
            content.Sections.push_back(std::move(section));
            continue;
        }
        if (currentSection < 0)
            continue;
        TSection& section = content.Sections[size_t(currentSection)];
        if (isContent)
            section.LastContentLine = lineIndex;
        if (meaning.Kind == TLineKind::Entry) {
            const QString lowered = LowerAsciiText(meaning.Name);
            if (!section.EntryIndex.contains(lowered)) {
                section.EntryIndex.insert(lowered, int(section.Entries.size()));
                section.Entries.push_back({meaning.Name, meaning.Value, lineIndex});
            }
        }
    }
    return content;
}

} // namespace

class TIniFile::TImpl
{
public:
    explicit TImpl(const QString& fileName) : FFileName(fileName), FFile(fileName) {}

    QString FFileName;

    // The file as it stands now. The parse of the last call is reused while the file's stamp
    // proves it unchanged or the bytes read are the same, so nothing another program changed
    // can be hidden, whatever the file system's time stamps say.
    const TContent& Current()
    {
        if (FContent && FFile.Unchanged(FStamp))
            return *FContent;
        QByteArray bytes;
        FUnreadable = FFile.Read(bytes, FStamp) == TSafeFile::TRead::Unreadable;
        if (!FContent || FContent->Bytes != bytes)
            FContent = Parse(bytes);
        return *FContent;
    }

    [[noreturn]] void Refuse() const
    {
        throw TError(QStringLiteral("Unable to write to %1").arg(FFileName));
    }

    void Save(const QByteArray& bytes)
    {
        if (!FFile.Write(bytes, FStamp)) {
            FContent.reset();
            Refuse();
        }
        FContent = Parse(bytes);
        if (!FTemporaryFilesSwept) {
            FTemporaryFilesSwept = true;
            FFile.SweepTemporaryFiles();
        }
    }

    // The content to change: written in Windows-1252 as long as that holds every character
    // of the new text, else the whole file moves to UTF-8 rather than lose characters.
    // The kept parse is handed over rather than copied; Save parses what it writes.
    TContent Writable(std::initializer_list<QString> texts)
    {
        Current();
        // A file that exists but cannot be read reads as empty; writing that over it would
        // throw away everything it holds.
        if (FUnreadable)
            Refuse();
        TContent content = std::move(*FContent);
        FContent.reset();
        if (!content.Legacy)
            return content;
        for (const QString& text : texts) {
            if (FromWindows1252(ToWindows1252(text)) != text) {
                content.Legacy = false;
                for (TLine& line : content.Lines)
                    line.Raw = FromWindows1252(line.Raw).toUtf8();
                break;
            }
        }
        return content;
    }

private:
    TSafeFile FFile;
    TSafeFile::TStamp FStamp;
    std::optional<TContent> FContent;
    bool FUnreadable = false;
    bool FTemporaryFilesSwept = false;
};

TIniFile::TIniFile(const QString& fileName) : FImpl(std::make_unique<TImpl>(fileName)) {}

TIniFile::~TIniFile() = default;

QString TIniFile::FileName() const
{
    return FImpl->FFileName;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection& section : FImpl->Current().Sections)
        names.append(section.Name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const TSection* found = FImpl->Current().FindSection(section)) {
        for (const TEntry& entry : found->Entries)
            keys.append(entry.Key);
    }
    return keys;
}

QList<std::pair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
    QList<std::pair<QString, QString>> values;
    if (const TSection* found = FImpl->Current().FindSection(section)) {
        values.reserve(qsizetype(found->Entries.size()));
        for (const TEntry& entry : found->Entries)
            values.append({entry.Key, entry.Value});
    }
    return values;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FImpl->Current().FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FImpl->Current().FindEntry(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const TEntry* entry = FImpl->Current().FindEntry(section, key);
    return entry ? entry->Value : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const TEntry* entry = FImpl->Current().FindEntry(section, key);
    bool isNumber = false;
    const int value = entry ? entry->Value.toInt(&isNumber, 10) : 0;
    return isNumber ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const TEntry* entry = FImpl->Current().FindEntry(section, key);
    bool isNumber = false;
    const int value = entry ? entry->Value.toInt(&isNumber, 10) : 0;
    return isNumber ? value != 0 : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const QString entryText = keyName + u'=' + value;
    const QString headerText = u'[' + sectionName + u']';
    // Names and values that would read back as something else (a line break, an '=' in a
    // key, a key that looks like a header or comment) would plant foreign lines in the file.
    const TLineMeaning entryMeaning = ParseLine(entryText);
    const TLineMeaning headerMeaning = ParseLine(headerText);
    if (entryText.contains(u'\n') || entryText.contains(u'\r') || headerText.contains(u'\n') ||
        headerText.contains(u'\r') || entryMeaning.Kind != TLineKind::Entry ||
        entryMeaning.Name != keyName || entryMeaning.Value != value.trimmed() ||
        headerMeaning.Kind != TLineKind::Header || headerMeaning.Name != sectionName)
        FImpl->Refuse();

    TContent content = FImpl->Writable({sectionName, keyName, value});
    if (const TEntry* entry = content.FindEntry(sectionName, keyName)) {
        // Keep the key as spelled and the blanks around the value; replace only the value.
        QByteArray& raw = content.Lines[size_t(entry->Line)].Raw;
        const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
        qsizetype valueStart = raw.indexOf('=') + 1;
        while (valueStart < raw.size() && isBlank(raw[valueStart]))
            ++valueStart;
        qsizetype valueEnd = raw.size();
        while (valueEnd > valueStart && isBlank(raw[valueEnd - 1]))
            --valueEnd;
        raw = raw.left(valueStart) + content.Encode(value) + raw.mid(valueEnd);
    } else {
        const QByteArray lineEnd = content.LineEnd();
        std::vector<TLine> added;
        const TSection* found = content.FindSection(sectionName);
        if (!found)
            added.push_back({content.Encode(headerText), lineEnd});
        added.push_back({content.Encode(entryText), lineEnd});
        const size_t at = found ? size_t(found->LastContentLine) + 1 : content.Lines.size();
        // A last line without a line end keeps that: the new last line goes without one.
        if (at > 0 && content.Lines[at - 1].End.isEmpty()) {
            content.Lines[at - 1].End = lineEnd;
            added.back().End.clear();
        }
        content.Lines.insert(content.Lines.begin() + qsizetype(at),
                             std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
    }
    FImpl->Save(content.Join());
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    if (!FImpl->Current().FindEntry(section, key))
        return;
    TContent content = FImpl->Writable({});
    const TEntry* entry = content.FindEntry(section, key);
    if (!entry) // gone since the look-up above, taken away by another writer
        return;
    const size_t line = size_t(entry->Line);
    if (content.Lines[line].End.isEmpty() && line > 0)
        content.Lines[line - 1].End.clear();
    content.Lines.erase(content.Lines.begin() + qsizetype(line));
    FImpl->Save(content.Join());
}
