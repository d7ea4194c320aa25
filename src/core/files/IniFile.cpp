#include "core/files/IniFile.h"

#include "core/Error.h"
#include "core/files/SafeFile.h"
#include "core/text/AsciiText.h"
#include "core/text/LegacyText.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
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

// What one line of text means; names and values without the blanks around them, parts of
// the line's text.
struct TLineMeaning
{
    TLineKind Kind = TLineKind::Other;
    QStringView Name; // section of a header, key of an entry
    QStringView Value;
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
                meaning.Name = text.mid(1, close - 1).trimmed();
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
    meaning.Name = key;
    meaning.Value = text.mid(equals + 1).trimmed();
    return meaning;
}

// A text as the file can hold it: a lone surrogate (a pair cut in two) has no encoding and
// becomes U+FFFD, in writes and look-ups alike, so that such a key reads back and counts up.
QString Storable(const QString& text)
{
    // Every name and value of every write and look-up comes here; nearly none holds a
    // surrogate at all.
    const auto isSurrogate = [](char16_t c) { return (c & 0xF800) == 0xD800; };
    if (std::none_of(text.utf16(), text.utf16() + text.size(), isSurrogate))
        return text;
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

// Whether the lines that a write of the value to that section and key makes read back as
// that section, key and value (blanks around the value aside): a line break, an '=' in a
// key or a key that looks like a header or comment would plant foreign lines in the file.
// The names come without the blanks around them.
bool ReadsBack(const QString& sectionName, const QString& keyName, const QString& value)
{
    const auto breaksLine = [](const QString& text) {
        return text.contains(u'\n') || text.contains(u'\r');
    };
    if (breaksLine(sectionName) || breaksLine(keyName) || breaksLine(value))
        return false;
    // The names of nearly every write: nothing in them a line could read otherwise.
    if (!sectionName.contains(u']') && !keyName.isEmpty() && keyName.front() != u';' &&
        keyName.front() != u'[' && !keyName.contains(u'='))
        return true;
    const QString entryText = keyName + u'=' + value;
    const QString headerText = u'[' + sectionName + u']';
    const TLineMeaning entry = ParseLine(entryText);
    const TLineMeaning header = ParseLine(headerText);
    return entry.Kind == TLineKind::Entry && entry.Name == keyName &&
           entry.Value == value.trimmed() && header.Kind == TLineKind::Header &&
           header.Name == sectionName;
}

// A section or key name as it is written and looked up: the index holds its lower-case
// form (see LowerAsciiText).
QString StoredName(const QString& name)
{
    return Storable(name).trimmed();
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
    // line's start; the line's length without its line end. Until a batch's writes are put
    // into the bytes, a line they add has none of them (Line is -1).
    qsizetype Line = 0;
    qsizetype Equals = 0;
    qsizetype Length = 0;
    // The bytes after the '=' that a write gave the line and the bytes do not hold yet: an
    // index into TContent::Rests, or -1.
    int Rest = -1;
};

struct TSection
{
    QString Name;
    qsizetype Start = 0; // of the header line in the file
    // Where a new key goes: after the last line of the section that is neither blank nor a
    // comment (the header when there is none); the end of that line without its line end,
    // from the header line.
    qsizetype ContentEnd = 0;
    std::vector<TEntry> Entries;    // lines added by pending writes come last
    QHash<QString, int> EntryIndex; // lower-case key -> first entry of that key
    bool Pending = false;           // writes to it wait for TContent::Flush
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

// One state of the file: its bytes and an index of what they mean. Writes are kept aside
// (pending) and put into the bytes in one pass by Flush, which moves the index along; only
// bytes read from the disk are parsed.
struct TContent
{
    QByteArray Bytes;
    // Not valid UTF-8: read and written as Windows-1252, so untouched lines keep their bytes.
    bool Legacy = false;
    std::vector<TSection> Sections;   // sections added by pending writes come last (Start -1)
    QHash<QString, int> SectionIndex; // lower-case name -> first section of that name
    // The bytes after the '=' of lines that pending writes gave a value.
    std::vector<QByteArray> Rests;
    // The bytes before the last Flush, whose room the next one builds in: a kill's write of a
    // large file then takes no new memory.
    QByteArray Spare;
    size_t FirstPending = std::numeric_limits<size_t>::max(); // the first section written to
    // Where the last write went, where the next one looks first.
    int LastSection = -1;
    int LastEntry = -1;

    // Names are mostly looked up in file order, one after the other: the one at `near` is
    // compared first, which spares the lower-case copy of the name that the index needs.
    // name: as StoredName gives it; -1 when there is none.
    int FindSectionNamed(const QString& name, int near = -1) const
    {
        if (near >= 0 && size_t(near) < Sections.size() &&
            SameTextAscii(Sections[size_t(near)].Name, name))
            return near;
        return SectionIndex.value(LowerAsciiText(name), -1);
    }

    static int FindEntryNamed(const TSection& section, const QString& key, int near = -1)
    {
        if (near >= 0 && size_t(near) < section.Entries.size() &&
            SameTextAscii(section.Entries[size_t(near)].Key, key))
            return near;
        return section.EntryIndex.value(LowerAsciiText(key), -1);
    }

    int FindSection(const QString& name) const { return FindSectionNamed(StoredName(name)); }

    // The section's index and its entry of that key; the entry is nullptr when there is none.
    std::pair<int, const TEntry*> FindEntry(const QString& section, const QString& key) const
    {
        const int found = FindSection(section);
        if (found < 0)
            return {found, nullptr};
        const TSection& where = Sections[size_t(found)];
        const int entry = FindEntryNamed(where, StoredName(key));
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

    // The bytes after the entry's '=', pending or in the file.
    // Valid until the next write.
    QByteArrayView RestOf(const TSection& section, const TEntry& entry) const
    {
        if (entry.Rest >= 0)
            return Rests[size_t(entry.Rest)];
        const qsizetype valueStart = section.Start + entry.Line + entry.Equals + 1;
        return QByteArrayView(Bytes).sliced(valueStart,
                                            section.Start + entry.Line + entry.Length - valueStart);
    }

    void SetRest(int section, TEntry& entry, QByteArray&& rest)
    {
        if (entry.Rest < 0) {
            entry.Rest = int(Rests.size());
            Rests.push_back(std::move(rest));
        } else {
            Rests[size_t(entry.Rest)] = std::move(rest);
        }
        Sections[size_t(section)].Pending = true;
        FirstPending = std::min(FirstPending, size_t(section));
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

    // Puts the pending writes into the bytes, as one write after the other would have left
    // them: a changed value in place, a new key after the last line of its section that is
    // neither blank nor a comment, a new section at the end. A file that ends without a line
    // end keeps that: what comes at its end is put before a line end instead of after one.
    void Flush();

    // A file moves to UTF-8 of its decoded text, which every reader then reads the same.
    void MoveToUtf8();
};

void TContent::Flush()
{
    if (FirstPending >= Sections.size())
        return;
    // Lines end as the file's first one does, and no write can change which that is: the
    // lines they add come after it, and a value holds no line end.
    const QByteArray lineEnd = LineEnd();
    const bool openEnd = !Bytes.isEmpty() && !IsLineEnd(Bytes.back());
    const QByteArrayView old(Bytes);
    QByteArray out = std::move(Spare);
    out.truncate(0);
    out.reserve(Bytes.size() + Bytes.size() / 8 + 256);
    qsizetype copied = 0; // the old bytes before this are in out
    const auto copyTo = [&](qsizetype to) {
        out.append(old.sliced(copied, to - copied));
        copied = to;
    };
    const auto addLines = [&](TSection& section, size_t from, bool lineEndFirst) {
        for (size_t i = from; i < section.Entries.size(); ++i) {
            TEntry& entry = section.Entries[i];
            const QByteArray key = Encode(entry.Key);
            if (lineEndFirst)
                out += lineEnd;
            entry.Line = out.size() - section.Start;
            out += key;
            out += '=';
            out += Rests[size_t(entry.Rest)];
            entry.Equals = key.size();
            entry.Length = out.size() - section.Start - entry.Line;
            entry.Rest = -1;
            section.ContentEnd = entry.Line + entry.Length;
            if (!lineEndFirst)
                out += lineEnd;
        }
    };
    for (size_t s = FirstPending; s < Sections.size(); ++s) {
        TSection& section = Sections[s];
        if (section.Start < 0) {
            // Sections new to the file, in the order they were written.
            copyTo(old.size());
            if (openEnd)
                out += lineEnd;
            section.Start = out.size();
            out += Encode(u'[' + section.Name + u']');
            section.ContentEnd = out.size() - section.Start;
            if (!openEnd)
                out += lineEnd;
            addLines(section, 0, openEnd);
            section.Pending = false;
            continue;
        }
        const qsizetype oldStart = section.Start;
        section.Start = out.size() + (oldStart - copied);
        if (!section.Pending)
            continue;
        size_t added = 0; // the first entry the file does not have yet
        for (TEntry& entry : section.Entries) {
            if (entry.Line < 0)
                break;
            ++added;
            const qsizetype lineStart = oldStart + entry.Line;
            entry.Line = out.size() + (lineStart - copied) - section.Start;
            if (entry.Rest < 0)
                continue;
            copyTo(lineStart + entry.Equals + 1);
            out += Rests[size_t(entry.Rest)];
            copied = lineStart + entry.Length;
            entry.Length = out.size() - section.Start - entry.Line;
            entry.Rest = -1;
        }
        const qsizetype contentEnd = oldStart + section.ContentEnd;
        section.ContentEnd = out.size() + (contentEnd - copied) - section.Start;
        if (added < section.Entries.size()) {
            const qsizetype end = LineEndLength(Bytes, contentEnd);
            copyTo(contentEnd + end);
            addLines(section, added, end == 0);
        }
        section.Pending = false;
    }
    copyTo(old.size());
    Spare = std::move(Bytes);
    Bytes = std::move(out);
    Rests.clear();
    FirstPending = std::numeric_limits<size_t>::max();
}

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
            // One look-up for both the test and the insert: a repeated name leaves the size.
            const qsizetype known = content.SectionIndex.size();
            int& index = content.SectionIndex[LowerAsciiText(meaning.Name)];
            if (content.SectionIndex.size() == known) {
                current = -1;
                return;
            }
            current = int(content.Sections.size());
            index = current;
            TSection section;
            section.Name = meaning.Name.toString();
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
        const qsizetype known = section.EntryIndex.size();
        int& index = section.EntryIndex[LowerAsciiText(meaning.Name)];
        if (section.EntryIndex.size() == known)
            return;
        index = int(section.Entries.size());
        // '=' is one byte in both encodings and never inside another character.
        const qsizetype equals = content.Bytes.indexOf('=', start) - start;
        section.Entries.push_back({meaning.Name.toString(), start - section.Start, equals, length});
    });
    return content;
}

TContent Parse(const QByteArray& bytes)
{
    return Parse(bytes, !IsValidUtf8(bytes));
}

void TContent::MoveToUtf8()
{
    Flush();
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

    // The file as it stands now, with the batch's writes in its bytes.
    const TContent& Current()
    {
        TContent& content = Look();
        content.Flush();
        return content;
    }

    // The view is kept while the file's stamp proves it unchanged or the bytes read are the
    // same, so nothing another program changed can be hidden, whatever the file system's
    // time stamps say. Writes wait in it only while it is pinned, so they are never lost to
    // a new look.
    TContent& Look()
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
        Look();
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
        if (content.Legacy && !IsValidUtf8(removed)) {
            content.Flush();
            if (IsValidUtf8(content.Bytes))
                content.MoveToUtf8();
        }
        if (FBatch > 0) {
            FBatchChanged = true;
            return;
        }
        Store();
    }

    void Store()
    {
        FContent->Flush();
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

QString TIniFile::LookupName(const QString& name)
{
    return StoredName(name);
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

std::vector<std::optional<QString>> TIniFile::ReadValues(const QString& section,
                                                         const QStringList& keys) const
{
    std::vector<std::optional<QString>> values(size_t(keys.size()));
    const TContent& content = FImpl->Current();
    const int found = content.FindSection(section);
    if (found < 0)
        return values;
    const TSection& where = content.Sections[size_t(found)];
    int next = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int entry = TContent::FindEntryNamed(where, StoredName(keys[i]), next);
        if (entry < 0)
            continue;
        values[size_t(i)] = content.ValueOf(where, where.Entries[size_t(entry)]);
        next = entry + 1;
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
    const QString sectionName = StoredName(section);
    const QString keyName = StoredName(key);
    const QString storedValue = Storable(value);
    if (!ReadsBack(sectionName, keyName, storedValue))
        FImpl->Refuse();

    TContent& content = FImpl->Writable({sectionName, keyName, storedValue});
    // A batch mostly writes the keys of a section one after the other.
    const int found = content.FindSectionNamed(sectionName, content.LastSection);
    const int near = found == content.LastSection ? content.LastEntry + 1 : 0;
    const int index =
        found < 0 ? -1 : TContent::FindEntryNamed(content.Sections[size_t(found)], keyName, near);
    if (index >= 0) {
        content.LastSection = found;
        content.LastEntry = index;
        TEntry* entry = &content.Sections[size_t(found)].Entries[size_t(index)];
        // Keep the key as spelled and the blanks around the value; replace only the value.
        const QByteArrayView rest = content.RestOf(content.Sections[size_t(found)], *entry);
        const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
        qsizetype valueStart = 0;
        qsizetype valueEnd = rest.size();
        while (valueStart < valueEnd && isBlank(rest[valueStart]))
            ++valueStart;
        while (valueEnd > valueStart && isBlank(rest[valueEnd - 1]))
            --valueEnd;
        // Only a Windows-1252 file asks what the write took out.
        const QByteArray removed =
            content.Legacy ? rest.sliced(valueStart, valueEnd - valueStart).toByteArray()
                           : QByteArray();
        const QByteArray encoded = content.Encode(storedValue);
        QByteArray changed;
        changed.reserve(rest.size() - (valueEnd - valueStart) + encoded.size());
        changed.append(rest.first(valueStart));
        changed.append(encoded);
        changed.append(rest.sliced(valueEnd));
        content.SetRest(found, *entry, std::move(changed));
        FImpl->Save(removed);
        return;
    }

    int where = found;
    if (where < 0) {
        where = int(content.Sections.size());
        TSection added;
        added.Name = sectionName;
        added.Start = -1;
        content.Sections.push_back(std::move(added));
        content.SectionIndex.insert(LowerAsciiText(sectionName), where);
    }
    TSection& to = content.Sections[size_t(where)];
    content.LastSection = where;
    content.LastEntry = int(to.Entries.size());
    to.EntryIndex.insert(LowerAsciiText(keyName), int(to.Entries.size()));
    to.Entries.push_back({keyName, -1, 0, 0, -1});
    content.SetRest(where, to.Entries.back(), content.Encode(storedValue));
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
    content.Flush();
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
