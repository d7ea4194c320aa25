#include "core/files/IniFile.h"

#include "core/Error.h"
#include "core/files/SafeFile.h"
#include "core/text/AsciiText.h"
#include "core/text/LegacyText.h"

#include <QHash>
#include <QVarLengthArray>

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

// Lines as the platform's own INI files read them: a header is "[name]" followed by nothing
// but blanks or a ';' comment, and only ';' starts a comment.
TLineMeaning ParseLine(QStringView line)
{
    const QStringView text = line.trimmed();
    TLineMeaning meaning;
    if (text.isEmpty()) {
        meaning.Kind = TLineKind::Blank;
        return meaning;
    }
    if (text.front() == u';') {
        meaning.Kind = TLineKind::Comment;
        return meaning;
    }
    if (text.front() == u'[') {
        // A key such as "[Elite] Orc=3" stays a key: something else follows its bracket.
        for (qsizetype close = text.indexOf(u']'); close > 0;
             close = text.indexOf(u']', close + 1)) {
            const QStringView rest = text.mid(close + 1).trimmed();
            if (rest.isEmpty() || rest.front() == u';') {
                meaning.Kind = TLineKind::Header;
                meaning.Name = text.mid(1, close - 1).trimmed().toString();
                return meaning;
            }
        }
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

// A text as the file can hold it: a lone surrogate (a pair cut in two) has no encoding and
// becomes U+FFFD, in writes and look-ups alike, so that such a key reads back and counts up.
QString Storable(const QString& text)
{
    QString result = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

QString LookupName(const QString& name)
{
    return LowerAsciiText(Storable(name).trimmed());
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The length of the line end at `at`: CR LF, LF or a lone CR; 0 at the end of the bytes.
qsizetype LineEndLength(const QByteArray& bytes, qsizetype at)
{
    if (at >= bytes.size())
        return 0;
    if (bytes[at] == '\r')
        return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
    return bytes[at] == '\n' ? 1 : 0;
}

struct TEntry
{
    QString Key;
    // Offsets in bytes: of the line from its section's header line, of the '=' from the
    // line's start; the line's length without its line end.
    qsizetype Line = 0;
    qsizetype Equals = 0;
    qsizetype Length = 0;
};

struct TSection
{
    QString Name;
    qsizetype Start = 0; // of the header line in the file
    // Where a new key goes: after the last line of the section that is neither blank nor a
    // comment (the header when there is none); the end of that line without its line end,
    // from the header line.
    qsizetype ContentEnd = 0;
    std::vector<TEntry> Entries;
    QHash<QString, int> EntryIndex; // lower-case key -> first entry of that key
};

// Calls line(start, length, text) for each line of the bytes: its offset and length in bytes
// without the line end, and its decoded text.
template <typename TLineCall> void ForEachLine(const QByteArray& part, bool legacy, TLineCall line)
{
    const QString text = legacy ? FromWindows1252(part) : QString::fromUtf8(part);
    // Both encodings keep CR and LF as single bytes, so raw and decoded lines split alike.
    qsizetype raw = 0;
    qsizetype decoded = 0;
    while (raw < part.size()) {
        qsizetype rawEnd = raw;
        while (rawEnd < part.size() && !IsLineEnd(part[rawEnd]))
            ++rawEnd;
        qsizetype textEnd = decoded;
        while (textEnd < text.size() && text[textEnd] != u'\n' && text[textEnd] != u'\r')
            ++textEnd;
        QStringView lineText = QStringView(text).mid(decoded, textEnd - decoded);
        if (raw == 0 && lineText.startsWith(QChar(0xFEFF)))
            lineText = lineText.mid(1);
        line(raw, rawEnd - raw, lineText);
        const qsizetype end = LineEndLength(part, rawEnd);
        raw = rawEnd + end;
        decoded = textEnd + end;
    }
}

// One state of the file: its bytes and an index of what they mean. Writes splice their
// line into the bytes and move the index along; only bytes read from the disk are parsed.
struct TContent
{
    QByteArray Bytes;
    // Not valid UTF-8: read and written as Windows-1252, so untouched lines keep their bytes.
    bool Legacy = false;
    std::vector<TSection> Sections;
    QHash<QString, int> SectionIndex; // lower-case name -> first section of that name

    int FindSection(const QString& name) const { return SectionIndex.value(LookupName(name), -1); }

    // The section's index and its entry of that key; the entry is nullptr when there is none.
    std::pair<int, const TEntry*> FindEntry(const QString& section, const QString& key) const
    {
        const int found = FindSection(section);
        if (found < 0)
            return {found, nullptr};
        const TSection& where = Sections[size_t(found)];
        const int entry = where.EntryIndex.value(LookupName(key), -1);
        return {found, entry < 0 ? nullptr : &where.Entries[size_t(entry)]};
    }

    QString Decode(qsizetype from, qsizetype length) const
    {
        return Legacy ? FromWindows1252(Bytes.mid(from, length))
                      : QString::fromUtf8(QByteArrayView(Bytes).sliced(from, length));
    }

    QString ValueOf(const TSection& section, const TEntry& entry) const
    {
        const qsizetype valueStart = section.Start + entry.Line + entry.Equals + 1;
        return Decode(valueStart, section.Start + entry.Line + entry.Length - valueStart).trimmed();
    }

    // The file's first line end; LF for a file that has none yet.
    QByteArray LineEnd() const
    {
        for (qsizetype at = 0; at < Bytes.size(); ++at) {
            if (IsLineEnd(Bytes[at]))
                return Bytes.mid(at, LineEndLength(Bytes, at));
        }
        return "\n";
    }

    QByteArray Encode(const QString& text) const
    {
        return Legacy ? ToWindows1252(text) : text.toUtf8();
    }

    // Replaces bytes[at, at + length) in one section by `with` and moves the offsets of what
    // follows. within: the entry whose line the change stays in; nullptr when whole lines
    // come or go.
    void Splice(int section, qsizetype at, qsizetype length, const QByteArray& with, TEntry* within)
    {
        const qsizetype shift = with.size() - length;
        Bytes.replace(at, length, with);
        TSection& changed = Sections[size_t(section)];
        const qsizetype relative = at - changed.Start;
        const qsizetype movedFrom = within ? within->Line + 1 : relative + length;
        for (TEntry& entry : changed.Entries) {
            if (entry.Line >= movedFrom)
                entry.Line += shift;
        }
        if (within)
            within->Length += shift;
        if (within || changed.ContentEnd >= relative + length)
            changed.ContentEnd += shift;
        for (size_t later = size_t(section) + 1; later < Sections.size(); ++later)
            Sections[later].Start += shift;
    }

    // A file moves to UTF-8 of its decoded text, which every reader then reads the same.
    void MoveToUtf8();
};

// legacy: read as Windows-1252.
TContent Parse(const QByteArray& bytes, bool legacy)
{
    TContent content;
    content.Bytes = bytes;
    content.Legacy = legacy;
    int current = -1; // -1 also for a repeated section, whose lines are not read
    ForEachLine(bytes, content.Legacy, [&](qsizetype start, qsizetype length, QStringView text) {
        const TLineMeaning meaning = ParseLine(text);
        if (meaning.Kind == TLineKind::Header) {
            const QString lowered = LowerAsciiText(meaning.Name);
            if (content.SectionIndex.contains(lowered)) {
                current = -1;
                return;
            }
            current = int(content.Sections.size());
            content.SectionIndex.insert(lowered, current);
            TSection section;
            section.Name = meaning.Name;
            section.Start = start;
            section.ContentEnd = length;
            content.Sections.push_back(std::move(section));
            return;
        }
        if (current < 0)
            return;
        TSection& section = content.Sections[size_t(current)];
        if (meaning.Kind != TLineKind::Blank && meaning.Kind != TLineKind::Comment)
            section.ContentEnd = start + length - section.Start;
        if (meaning.Kind != TLineKind::Entry)
            return;
        const QString lowered = LowerAsciiText(meaning.Name);
        if (section.EntryIndex.contains(lowered))
            return;
        section.EntryIndex.insert(lowered, int(section.Entries.size()));
        // '=' is one byte in both encodings and never inside another character.
        const qsizetype equals = content.Bytes.indexOf('=', start) - start;
        section.Entries.push_back({meaning.Name, start - section.Start, equals, length});
    });
    return content;
}

TContent Parse(const QByteArray& bytes)
{
    return Parse(bytes, !IsValidUtf8(bytes));
}

void TContent::MoveToUtf8()
{
    *this = Parse(FromWindows1252(Bytes).toUtf8(), false);
}

} // namespace

class TIniFile::TImpl
{
public:
    TImpl(const QString& fileName, mode_t newFileMode)
        : FFileName(fileName), FFile(fileName, newFileMode)
    {}

    QString FFileName;
    // Set while reads take the view of the first look (a read-once hold or a batch of
    // writes), with whether that look was taken.
    int FPinned = 0;
    bool FPinnedLooked = false;
    // Set while a batch of writes runs: writes change the view, the batch saves it once.
    int FBatch = 0;
    bool FBatchChanged = false;

    // The file as it stands now. The view is kept while the file's stamp proves it unchanged
    // or the bytes read are the same, so nothing another program changed can be hidden,
    // whatever the file system's time stamps say.
    const TContent& Current()
    {
        if (FContent && FPinned > 0 && FPinnedLooked)
            return *FContent;
        FPinnedLooked = FPinned > 0;
        // An unreadable file leaves no stamp to prove it unchanged: it is looked at again.
        if (FContent && !FUnreadable && FFile.Unchanged(FStamp))
            return *FContent;
        FUnreadable = FFile.Read(FReadBuffer, FStamp) == TSafeFile::TRead::Unreadable;
        if (!FContent || FContent->Bytes != FReadBuffer) {
            FContent = Parse(FReadBuffer);
            // The view shares the bytes read; the next read takes a buffer of its own.
            FReadBuffer = QByteArray();
        }
        return *FContent;
    }

    [[noreturn]] void Refuse() const
    {
        const QString why = TSafeFile::SharedFolderRefusal(FFileName);
        throw TError(why.isEmpty() ? QStringLiteral("Unable to write to %1").arg(FFileName) : why);
    }

    // The view to change: in Windows-1252 as long as that holds every character of the new
    // texts, else the whole file moves to UTF-8 rather than lose characters.
    TContent& Writable(std::initializer_list<QString> texts)
    {
        // A read-once hold serves reads; a write outside a batch looks at the file again.
        if (FBatch == 0)
            FPinnedLooked = false;
        Current();
        // A file that exists but cannot be read reads as empty; writing that over it would
        // throw away everything it holds.
        if (FUnreadable)
            Refuse();
        TContent& content = *FContent;
        if (content.Legacy) {
            for (const QString& text : texts) {
                if (FromWindows1252(ToWindows1252(text)) != text) {
                    content.MoveToUtf8();
                    break;
                }
            }
        }
        return content;
    }

    // removed: the bytes the write took out. A Windows-1252 file that has lost its last byte
    // that is not UTF-8 would be read as UTF-8 from now on, and its other characters would
    // read as something else: it moves to UTF-8 of what it says.
    void Save(const QByteArray& removed)
    {
        TContent& content = *FContent;
        if (content.Legacy && !IsValidUtf8(removed) && IsValidUtf8(content.Bytes))
            content.MoveToUtf8();
        if (FBatch > 0) {
            FBatchChanged = true;
            return;
        }
        Store();
    }

    void Store()
    {
        if (!FFile.Write(FContent->Bytes, FStamp)) {
            FContent.reset();
            Refuse();
        }
        if (!FTemporaryFilesSwept) {
            FTemporaryFilesSwept = true;
            FFile.SweepTemporaryFiles();
        }
    }

    // After a refused batch the view holds writes that never reached the file.
    void Discard() { FContent.reset(); }

private:
    TSafeFile FFile;
    TSafeFile::TStamp FStamp;
    std::optional<TContent> FContent;
    // Kept between reads of a file that keeps being read the same.
    QByteArray FReadBuffer;
    bool FUnreadable = false;
    bool FTemporaryFilesSwept = false;
};

TIniFile::TIniFile(const QString& fileName, mode_t newFileMode)
    : FImpl(std::make_unique<TImpl>(fileName, newFileMode))
{}

TIniFile::~TIniFile() = default;

QString TIniFile::FileName() const
{
    return FImpl->FFileName;
}

TIniFile::TReadOnce::TReadOnce(TImpl* impl) : FImpl(impl)
{
    ++FImpl->FPinned;
}

TIniFile::TReadOnce::TReadOnce(TReadOnce&& other) noexcept : FImpl(other.FImpl)
{
    other.FImpl = nullptr;
}

TIniFile::TReadOnce::~TReadOnce()
{
    if (FImpl && --FImpl->FPinned == 0)
        FImpl->FPinnedLooked = false;
}

TIniFile::TReadOnce TIniFile::ReadOnce() const
{
    return TReadOnce(FImpl.get());
}

void TIniFile::WriteBatch(const std::function<void()>& writes)
{
    const TReadOnce once = ReadOnce();
    if (FImpl->FBatch++ == 0)
        FImpl->FBatchChanged = false;
    try {
        writes();
    } catch (...) {
        if (--FImpl->FBatch == 0 && FImpl->FBatchChanged)
            FImpl->Discard();
        throw;
    }
    if (--FImpl->FBatch == 0 && FImpl->FBatchChanged)
        FImpl->Store();
}

QStringList TIniFile::ReadSections() const
{
    const TContent& content = FImpl->Current();
    QStringList names;
    names.reserve(qsizetype(content.Sections.size()));
    for (const TSection& section : content.Sections)
        names.append(section.Name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    const TContent& content = FImpl->Current();
    if (const int found = content.FindSection(section); found >= 0) {
        for (const TEntry& entry : content.Sections[size_t(found)].Entries)
            keys.append(entry.Key);
    }
    return keys;
}

QList<std::pair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
    QList<std::pair<QString, QString>> values;
    const TContent& content = FImpl->Current();
    if (const int found = content.FindSection(section); found >= 0) {
        const TSection& where = content.Sections[size_t(found)];
        values.reserve(qsizetype(where.Entries.size()));
        for (const TEntry& entry : where.Entries)
            values.append({entry.Key, content.ValueOf(where, entry)});
    }
    return values;
}

void TIniFile::ForEachEntry(const QString& section, const TEntryCall& entry) const
{
    const TContent& content = FImpl->Current();
    const int found = content.FindSection(section);
    if (found < 0)
        return;
    const TSection& where = content.Sections[size_t(found)];
    // Values are mostly a few ASCII digits, which read the same in both encodings: those are
    // widened in place, anything else is decoded as ValueOf decodes it.
    QVarLengthArray<char16_t, 32> ascii;
    for (const TEntry& item : where.Entries) {
        const qsizetype valueStart = where.Start + item.Line + item.Equals + 1;
        const QByteArrayView bytes =
            QByteArrayView(content.Bytes).sliced(valueStart, item.Length - item.Equals - 1);
        ascii.resize(bytes.size());
        bool isAscii = true;
        for (qsizetype i = 0; i < bytes.size() && isAscii; ++i) {
            isAscii = uchar(bytes[i]) < 0x80;
            ascii[i] = char16_t(uchar(bytes[i]));
        }
        if (isAscii)
            entry(item.Key, QStringView(ascii.constData(), ascii.size()).trimmed());
        else
            entry(item.Key, content.ValueOf(where, item));
    }
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FImpl->Current().FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FImpl->Current().FindEntry(section, key).second != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    const TContent& content = FImpl->Current();
    const auto [found, entry] = content.FindEntry(section, key);
    return entry ? content.ValueOf(content.Sections[size_t(found)], *entry) : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool isNumber = false;
    const int value = ReadString(section, key, QString()).toInt(&isNumber, 10);
    return isNumber ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    bool isNumber = false;
    const int value = ReadString(section, key, QString()).toInt(&isNumber, 10);
    return isNumber ? value != 0 : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = Storable(section).trimmed();
    const QString keyName = Storable(key).trimmed();
    const QString storedValue = Storable(value);
    const QString entryText = keyName + u'=' + storedValue;
    const QString headerText = u'[' + sectionName + u']';
    // Names and values that would read back as something else (a line break, an '=' in a
    // key, a key that looks like a header or comment) would plant foreign lines in the file.
    const TLineMeaning entryMeaning = ParseLine(entryText);
    const TLineMeaning headerMeaning = ParseLine(headerText);
    if (entryText.contains(u'\n') || entryText.contains(u'\r') || headerText.contains(u'\n') ||
        headerText.contains(u'\r') || entryMeaning.Kind != TLineKind::Entry ||
        entryMeaning.Name != keyName || entryMeaning.Value != storedValue.trimmed() ||
        headerMeaning.Kind != TLineKind::Header || headerMeaning.Name != sectionName)
        FImpl->Refuse();

    TContent& content = FImpl->Writable({sectionName, keyName, storedValue});
    const auto [found, existing] = content.FindEntry(sectionName, keyName);
    if (existing) {
        // Keep the key as spelled and the blanks around the value; replace only the value.
        TSection& where = content.Sections[size_t(found)];
        TEntry* entry = &where.Entries[size_t(existing - where.Entries.data())];
        const QByteArray& bytes = content.Bytes;
        const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
        const qsizetype lineStart = where.Start + entry->Line;
        qsizetype valueStart = lineStart + entry->Equals + 1;
        qsizetype valueEnd = lineStart + entry->Length;
        while (valueStart < valueEnd && isBlank(bytes[valueStart]))
            ++valueStart;
        while (valueEnd > valueStart && isBlank(bytes[valueEnd - 1]))
            --valueEnd;
        const QByteArray removed = bytes.mid(valueStart, valueEnd - valueStart);
        content.Splice(found, valueStart, valueEnd - valueStart, content.Encode(storedValue),
                       entry);
        FImpl->Save(removed);
        return;
    }

    const QByteArray lineEnd = content.LineEnd();
    const QByteArray line = content.Encode(entryText);
    if (found >= 0) {
        TSection& where = content.Sections[size_t(found)];
        const qsizetype after = where.Start + where.ContentEnd;
        const qsizetype end = LineEndLength(content.Bytes, after);
        // A last line without a line end keeps that: the new last line goes without one.
        const QByteArray added = end > 0 ? line + lineEnd : lineEnd + line;
        const qsizetype lineStart = end > 0 ? after + end : after + lineEnd.size();
        content.Splice(found, after + end, 0, added, nullptr);
        where.EntryIndex.insert(LowerAsciiText(keyName), int(where.Entries.size()));
        where.Entries.push_back({keyName, lineStart - where.Start, line.indexOf('='), line.size()});
        where.ContentEnd = lineStart + line.size() - where.Start;
    } else {
        const QByteArray& bytes = content.Bytes;
        const bool openLast = !bytes.isEmpty() && !IsLineEnd(bytes.back());
        const QByteArray header = content.Encode(headerText);
        TSection added;
        added.Name = sectionName;
        added.Start = bytes.size() + (openLast ? lineEnd.size() : 0);
        const qsizetype lineStart = header.size() + lineEnd.size();
        added.Entries.push_back({keyName, lineStart, line.indexOf('='), line.size()});
        added.EntryIndex.insert(LowerAsciiText(keyName), 0);
        added.ContentEnd = lineStart + line.size();
        content.Bytes +=
            openLast ? lineEnd + header + lineEnd + line : header + lineEnd + line + lineEnd;
        content.SectionIndex.insert(LowerAsciiText(sectionName), int(content.Sections.size()));
        content.Sections.push_back(std::move(added));
    }
    FImpl->Save(QByteArray());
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
    if (!FImpl->Current().FindEntry(section, key).second)
        return;
    TContent& content = FImpl->Writable({});
    const auto [found, entry] = content.FindEntry(section, key);
    if (!entry) // gone since the look-up above, taken away by another writer
        return;
    const qsizetype lineStart = content.Sections[size_t(found)].Start + entry->Line;
    const qsizetype lineEnd = lineStart + entry->Length;
    qsizetype from = lineStart;
    qsizetype to = lineEnd + LineEndLength(content.Bytes, lineEnd);
    // The last line without a line end: the line before it gives up its own.
    if (to == lineEnd && lineStart > 0) {
        from = lineStart - 1;
        if (content.Bytes[from] == '\n' && from > 0 && content.Bytes[from - 1] == '\r')
            --from;
    }
    const QByteArray removed = content.Bytes.mid(from, to - from);
    // Rare (a password moving out of the file), and a repeated key of the same name may come
    // to light: the one write that reads its result anew.
    content = Parse(content.Bytes.remove(from, to - from), content.Legacy);
    FImpl->Save(removed);
}
