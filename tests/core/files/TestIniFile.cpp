/*
 * Pins down how TIniFile reads, changes and saves an INI file, mostly by comparing whole files
 * byte for byte. A case writes raw bytes, lets one or more TIniFile objects work on the path, and
 * checks what they read as well as what is on disk. Outside a ReadOnce hold or a batch, reads
 * follow the file as it stands; a batch gathers its writes into one save. Refused writes must
 * leave file and folder as they were. The local data folder is set up once before all cases, while
 * the folder under test is new for each row.
 */
#include "core/files/IniFile.h"
#include "core/files/SafeFile.h"

#include "TestFiles.h"
#include "core/Error.h"
#include "core/text/LegacyText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <limits>
#include <optional>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missingFileReadsDefaults();
    void lookupsIgnoreOnlyAsciiCase();
    void firstOfDuplicatesIsRead();
    void eachEntryReadsAsTheValues_data();
    void eachEntryReadsAsTheValues();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void writesChangeOnlyTheirOwnLines();
    void newKeyGoesAfterLastKeyOfItsSection();
    void newFileUsesLf();
    void keyThatLooksLikeAHeaderStaysAKey();
    void windows1252FileKeepsItsBytes();
    void windows1252FileMovesToUtf8ForForeignCharacters();
    void utf8ByteOrderMarkIsKept();
    void untouchedKeysReadAsBefore_data();
    void untouchedKeysReadAsBefore();
    void linesAsThePlatformReadsThem_data();
    void linesAsThePlatformReadsThem();
    void keyWithALoneSurrogateCountsUp();
    void batchWritesTheBytesOfSingleWrites();
    void batchGivesTheBytesOfTheSameWritesOneByOne_data();
    void batchGivesTheBytesOfTheSameWritesOneByOne();
    void refusedBatchLeavesTheFileWhole_data();
    void refusedBatchLeavesTheFileWhole();
    void readOnceLooksAtTheFileOnce();
    void readValuesOfManyKeys();
    void deleteKey();
    void refusedWrites_data();
    void refusedWrites();
    void writeGoesThroughOnceTheObstacleIsGone();
    void namesThatWouldPlantOtherLinesAreRefused_data();
    void namesThatWouldPlantOtherLinesAreRefused();
    void writableFileInReadOnlyFolderIsWrittenInPlace();
    void permissionsAreKept();
    void changesBehindItsBackAreSeen();
    void filesOfOtherNamesAreNeverTouched_data();
    void filesOfOtherNamesAreNeverTouched();
    void killedWritersTemporaryFilesAreSwept();

private:
    QString Path(const QString& name) const { return FDir->filePath(name); }

    // Held for the whole run. The pending copies that guard writes in place lie below its path,
    // where writableFileInReadOnlyFolderIsWrittenInPlace() looks for them.
    std::unique_ptr<TLocalDataFolder> FLocalData;
    // The folder of the current row; init() makes it and cleanup() removes it together with its
    // files.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestIniFile::initTestCase()
{
    FLocalData = std::make_unique<TLocalDataFolder>();
}

void TestIniFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestIniFile::cleanup()
{
    // Cases may leave the folder read-only; the temporary folder must still go away.
    QFile::setPermissions(FDir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FDir.reset();
}

// Each kind of read falls back to the caller's default or to an empty answer, and none of them may
// create the file.
void TestIniFile::missingFileReadsDefaults()
{
    const TIniFile ini(Path("none.ini"));
    QCOMPARE(ini.ReadSections(), QStringList());
    QCOMPARE(ini.ReadSection("A"), QStringList());
    QVERIFY(ini.ReadSectionValues("A").isEmpty());
    QVERIFY(!ini.SectionExists("A"));
    QVERIFY(!ini.ValueExists("A", "k"));
    QCOMPARE(ini.ReadString("A", "k", "dflt"), QString("dflt"));
    QCOMPARE(ini.ReadInteger("A", "k", 42), 42);
    QCOMPARE(ini.ReadBool("A", "k", true), true);
    QVERIFY(!QFileInfo::exists(Path("none.ini")));

    // A folder standing where the file should be reads as a missing file.
    QVERIFY(QDir(FDir->path()).mkdir("folder.ini"));
    const TIniFile folder(Path("folder.ini"));
    QCOMPARE(folder.ReadString("A", "k", "dflt"), QString("dflt"));
}

void TestIniFile::lookupsIgnoreOnlyAsciiCase()
{
    // Holds the odd lines a reader meets: an entry before the first header, which belongs to no
    // section, a line without an equals sign and one without a key, which are no entries, and
    // blanks around names and values, which are cut off.
    QVERIFY(WriteFileBytes(Path("a.ini"), "; leading comment\n"
                                          "stray=before any section\n"
                                          "[Zone One]\n"
                                          "  Goblin Chief  =  12  \n"
                                          "\xc3\x9cmlaut=u\n"
                                          "no equals sign here\n"
                                          "=no key\n"
                                          "Empty=\n"
                                          "[  Spaced  ]\n"
                                          "x=1\n"));
    const TIniFile ini(Path("a.ini"));
    // Names come back in the order and spelling of the file, whatever letter case a lookup uses.
    QCOMPARE(ini.ReadSections(), QStringList({"Zone One", "Spaced"}));
    QCOMPARE(ini.ReadSection("zONE oNE"), QStringList({"Goblin Chief", "\u00dcmlaut", "Empty"}));
    QCOMPARE(ini.ReadString("ZONE ONE", "goblin chief", "?"), QString("12"));
    // The blanks around the names that are asked for are cut off as well, just like those in the
    // file.
    QCOMPARE(ini.ReadString(" zone one ", " GOBLIN CHIEF ", "?"), QString("12"));
    QCOMPARE(ini.ReadString("Zone One", "\u00dcmlaut", "?"), QString("u"));
    // Only A to Z fold: the small u with diaeresis is another key.
    QCOMPARE(ini.ReadString("Zone One", "\u00fcmlaut", "?"), QString("?"));
    QVERIFY(!ini.ValueExists("Zone One", "\u00fcmlaut"));
    // A key with nothing behind the equals sign exists: it reads as an empty string and not as the
    // default.
    QCOMPARE(ini.ReadString("Zone One", "Empty", "?"), QString(""));
    QVERIFY(ini.ValueExists("zone one", "empty"));
    QCOMPARE(ini.ReadString("spaced", "X", "?"), QString("1"));
    QVERIFY(!ini.SectionExists("stray"));
    const QList<std::pair<QString, QString>> values = ini.ReadSectionValues("zone one");
    QCOMPARE(values.size(), 3);
    QCOMPARE(values[0], std::make_pair(QString("Goblin Chief"), QString("12")));
    QCOMPARE(values[2], std::make_pair(QString("Empty"), QString("")));
}

void TestIniFile::eachEntryReadsAsTheValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // Values that take the short way (plain ASCII) and those that do not, in both encodings.
    QTest::newRow("ASCII values, blanks around them")
        << QByteArray("[Zone]\r\nOrc=12\r\n Elf =  7 \t\r\nEmpty=\r\nSum=1=2\r\n")
        << QStringList({"Orc", "12", "Elf", "7", "Empty", "", "Sum", "1=2"});
    QTest::newRow("UTF-8 values, a no-break space around one")
        << QByteArray("[Zone]\n\xc3\x9c"
                      "ber=\xc3\xa9t\xc3\xa9\nOrc=\xc2\xa0"
                      "12\xc2\xa0\nElf=3")
        << QStringList({"\u00dcber", "\u00e9t\u00e9", "Orc", "12", "Elf", "3"});
    // The byte 0xDC followed by a plain letter is not valid UTF-8, so the whole file is read as
    // Windows-1252, where 0xDC and 0xE9 are the two accented letters expected here.
    QTest::newRow("Windows-1252 file") << QByteArray("[Zone]\n\xdc"
                                                     "ber=caf\xe9\nOrc=5\n")
                                       << QStringList({"\u00dcber", "caf\u00e9", "Orc", "5"});
    // The repeated key and the repeated section are both passed over, so neither ORC nor Elf is
    // reported.
    QTest::newRow("first of a repeated key and section")
        << QByteArray("[Zone]\nOrc=1\nORC=2\n[zone]\nElf=3\n") << QStringList({"Orc", "1"});
    QTest::newRow("no such section") << QByteArray("[Other]\nOrc=1\n") << QStringList();
}

// ForEachEntry() must report the same entries in the same order as ReadSectionValues(). The value
// arrives as a view on text it does not own, hence the copy made inside the callback.
void TestIniFile::eachEntryReadsAsTheValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QVERIFY(WriteFileBytes(Path("e.ini"), bytes));
    const TIniFile ini(Path("e.ini"));
    QStringList seen;
    ini.ForEachEntry(
        "ZONE", [&](const QString& key, QStringView value) { seen << key << value.toString(); });
    QCOMPARE(seen, expected);
    QStringList listed;
    for (const auto& [key, value] : ini.ReadSectionValues("ZONE"))
        listed << key << value;
    QCOMPARE(seen, listed);
}

void TestIniFile::firstOfDuplicatesIsRead()
{
    QVERIFY(WriteFileBytes(Path("d.ini"), "[A]\n"
                                          "k=first\n"
                                          "K=second\n"
                                          "[B]\n"
                                          "k=b\n"
                                          "[a]\n"
                                          "k=third\n"
                                          "other=only in the repeated section\n"));
    TIniFile ini(Path("d.ini"));
    // A repeated section is listed once, in the spelling of its first header. Its later entries
    // cannot be reached by name.
    QCOMPARE(ini.ReadSections(), QStringList({"A", "B"}));
    QCOMPARE(ini.ReadSection("a"), QStringList({"k"}));
    QCOMPARE(ini.ReadString("a", "k", "?"), QString("first"));
    QVERIFY(!ini.ValueExists("A", "other"));

    // The write goes to the line that a read would find, the first one, and keeps that line's own
    // spelling: "k" stays although "K" was asked for.
    ini.WriteString("a", "K", "changed");
    // A new key joins the first [A], behind its last entry. Under the repeated [a] it could never
    // be read back.
    ini.WriteString("A", "new", "1");
    QCOMPARE(ReadFileBytes(Path("d.ini")), QByteArray("[A]\n"
                                                      "k=changed\n"
                                                      "K=second\n"
                                                      "new=1\n"
                                                      "[B]\n"
                                                      "k=b\n"
                                                      "[a]\n"
                                                      "k=third\n"
                                                      "other=only in the repeated section\n"));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Differs from each valid result in the table, so a default cannot be taken for a value.
    // readInteger() passes the same number.
    const int d = -99; // the default
    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("blanks around") << "  34 " << 34;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("minus") << "-7" << -7;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min();
    // One more than an int can hold. The answer is the default, neither the largest int nor a
    // number that has wrapped round.
    QTest::newRow("too large") << "2147483648" << d;
    QTest::newRow("too small") << "-2147483649" << d;
    QTest::newRow("far too large") << "99999999999999999999" << d;
    QTest::newRow("text") << "many" << d;
    QTest::newRow("empty") << "" << d;
    QTest::newRow("sign only") << "-" << d;
    QTest::newRow("digits then text") << "12abc" << d;
    QTest::newRow("inner blank") << "1 2" << d;
    // Apart from one leading sign, only the digits 0 to 9 are taken, and the whole text has to be
    // a number. Prefixes, separators and the digits of other scripts give the default.
    QTest::newRow("hexadecimal") << "0x10" << d;
    QTest::newRow("decimal point") << "1.5" << d;
    QTest::newRow("group separator") << "1,000" << d;
    QTest::newRow("other digits") << "\u0663" << d;
}

// Written under "S" and "k" but read as "s" and "K", so the numeric read is shown to ignore letter
// case as well.
void TestIniFile::readInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QVERIFY(WriteFileBytes(Path("i.ini"), "[S]\nk=" + text.toUtf8() + "\n"));
    QCOMPARE(TIniFile(Path("i.ini")).ReadInteger("s", "K", -99), expected);
}

// A bool is stored as a number: 0 is false and any other integer true. Text that is no number
// gives the default, so "true" reads as false when the default is false.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("other number") << "-3" << false << true;
    QTest::newRow("true is no number") << "true" << false << false;
    QTest::newRow("true is no number, default true") << "true" << true << true;
    QTest::newRow("empty") << "" << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QString, text);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QVERIFY(WriteFileBytes(Path("b.ini"), "[S]\nk=" + text.toUtf8() + "\n"));
    QCOMPARE(TIniFile(Path("b.ini")).ReadBool("S", "k", defaultValue), expected);

    // The old text may be anything, even a word or nothing at all; WriteBool() replaces it with
    // the 1 or 0 that ReadBool() understands.
    TIniFile ini(Path("b.ini"));
    ini.WriteBool("S", "k", true);
    QCOMPARE(ini.ReadString("S", "k", "?"), QString("1"));
    ini.WriteBool("S", "k", false);
    QCOMPARE(ini.ReadString("S", "k", "?"), QString("0"));
}

void TestIniFile::writesChangeOnlyTheirOwnLines()
{
    const QByteArray before = "; Settings of a user, edited by hand\r\n"
                              "\r\n"
                              "[Options]\r\n"
                              "  Width =  640\r\n"
                              "ForeignKey=kept as is   \r\n"
                              "height=480 \t \r\n"
                              "; a comment inside\r\n"
                              "\r\n"
                              "[OTHER]\r\n"
                              "Value=1\r\n"
                              "[options]\r\n"
                              "Width=ignored repeat\r\n"
                              "[Last]\r\n"
                              "x=1"; // no final line end
    QVERIFY(WriteFileBytes(Path("s.ini"), before));
    TIniFile ini(Path("s.ini"));
    // Only the digits are exchanged. The indent, the blanks around the equals sign and the
    // spelling "Width" stay as the user typed them.
    ini.WriteInteger("OPTIONS", "width", 800);
    // Goes below height, the last entry of the section, and not below the comment and the blank
    // line that follow it.
    ini.WriteString("Options", "Added", "new");
    // The blank, tab and blank behind 480 are not part of the value, so they stay behind the new
    // 600.
    ini.WriteInteger("options", "HEIGHT", 600);
    ini.WriteString("other", "VALUE", "2");
    // The last line has no line end. It is given the CR LF of the rest of the file before y=2 is
    // added, and the new last line again goes without.
    ini.WriteString("last", "y", "2");
    ini.WriteString("New Section", "k", "v");
    QCOMPARE(ReadFileBytes(Path("s.ini")), QByteArray("; Settings of a user, edited by hand\r\n"
                                                      "\r\n"
                                                      "[Options]\r\n"
                                                      "  Width =  800\r\n"
                                                      "ForeignKey=kept as is   \r\n"
                                                      "height=600 \t \r\n"
                                                      "Added=new\r\n"
                                                      "; a comment inside\r\n"
                                                      "\r\n"
                                                      "[OTHER]\r\n"
                                                      "Value=2\r\n"
                                                      "[options]\r\n"
                                                      "Width=ignored repeat\r\n"
                                                      "[Last]\r\n"
                                                      "x=1\r\n"
                                                      "y=2\r\n"
                                                      "[New Section]\r\n"
                                                      "k=v"));
    QCOMPARE(ini.ReadString("options", "width", "?"), QString("800"));
    QCOMPARE(ini.ReadString("new section", "K", "?"), QString("v"));
    QCOMPARE(ini.ReadSections(), QStringList({"Options", "OTHER", "Last", "New Section"}));
}

// A section without entries takes its first key right below the header. In [B] the line without an
// equals sign counts as content, so b=2 goes behind it, yet still above the blank line and the
// comment that introduces [C].
void TestIniFile::newKeyGoesAfterLastKeyOfItsSection()
{
    QVERIFY(WriteFileBytes(Path("n.ini"), "[Empty]\n"
                                          "\n"
                                          "; about B\n"
                                          "[B]\n"
                                          "a=1\n"
                                          "not an entry, but a line of the section\n"
                                          "\n"
                                          "; about C\n"
                                          "[C]\n"));
    TIniFile ini(Path("n.ini"));
    ini.WriteString("empty", "first", "1");
    ini.WriteString("b", "b", "2");
    ini.WriteString("c", "c", "3");
    QCOMPARE(ReadFileBytes(Path("n.ini")), QByteArray("[Empty]\n"
                                                      "first=1\n"
                                                      "\n"
                                                      "; about B\n"
                                                      "[B]\n"
                                                      "a=1\n"
                                                      "not an entry, but a line of the section\n"
                                                      "b=2\n"
                                                      "\n"
                                                      "; about C\n"
                                                      "[C]\n"
                                                      "c=3\n"));
}

// With no file to take a style from, lines end in LF and the text is UTF-8 without a byte order
// mark. New sections follow each other with no blank line between.
void TestIniFile::newFileUsesLf()
{
    TIniFile ini(Path("new.ini"));
    ini.WriteString("Zone", "Rat", "1");
    ini.WriteInteger("Zone", "Bat", -2);
    ini.WriteString("Other", "\u00c9lan", "\u20ac");
    QCOMPARE(ReadFileBytes(Path("new.ini")), QByteArray("[Zone]\n"
                                                        "Rat=1\n"
                                                        "Bat=-2\n"
                                                        "[Other]\n"
                                                        "\xc3\x89lan=\xe2\x82\xac\n"));

    // An empty file is a file without lines.
    QVERIFY(WriteFileBytes(Path("empty.ini"), ""));
    TIniFile empty(Path("empty.ini"));
    empty.WriteString("A", "b", "c");
    QCOMPARE(ReadFileBytes(Path("empty.ini")), QByteArray("[A]\nb=c\n"));
}

// The line becomes "[Elite] Orc=3". It starts like a header, but text follows the closing bracket,
// so it is read as an entry. Taken for a header, it would swallow the Rat written after it.
void TestIniFile::keyThatLooksLikeAHeaderStaysAKey()
{
    TIniFile ini(Path("k.ini"));
    ini.WriteInteger("Zone", "[Elite] Orc", 3);
    ini.WriteInteger("Zone", "Rat", 1);
    QCOMPARE(ini.ReadSections(), QStringList({"Zone"}));
    QCOMPARE(ini.ReadSection("Zone"), QStringList({"[Elite] Orc", "Rat"}));
    QCOMPARE(ini.ReadInteger("Zone", "[elite] orc", 0), 3);
}

void TestIniFile::windows1252FileKeepsItsBytes()
{
    // "Grün" with the euro sign and curly quotes, as an older version wrote them.
    const QByteArray before = "[Gr\xfcn]\r\n"
                              "Preis=5 \x80\r\n"
                              "Zitat=\x93hallo\x94\r\n";
    QVERIFY(WriteFileBytes(Path("w.ini"), before));
    TIniFile ini(Path("w.ini"));
    QCOMPARE(ini.ReadSections(), QStringList({"Gr\u00fcn"}));
    QCOMPARE(ini.ReadString("GR\u00fcN", "preis", "?"), QString("5 \u20ac"));
    QCOMPARE(ini.ReadString("Gr\u00fcn", "Zitat", "?"), QString("\u201challo\u201d"));

    // Windows-1252 has both characters, as 0xE9 and 0x97, so the file can stay in that encoding
    // and its other bytes do not change.
    ini.WriteString("Gr\u00fcn", "Caf\u00e9", "\u2014");
    ini.WriteString("Gr\u00fcn", "Preis", "6 \u20ac");
    QCOMPARE(ReadFileBytes(Path("w.ini")), QByteArray("[Gr\xfcn]\r\n"
                                                      "Preis=6 \x80\r\n"
                                                      "Zitat=\x93hallo\x94\r\n"
                                                      "Caf\xe9=\x97\r\n"));
    QCOMPARE(ini.ReadString("gr\u00fcn", "caf\u00e9", "?"), QString("\u2014"));
}

void TestIniFile::windows1252FileMovesToUtf8ForForeignCharacters()
{
    QVERIFY(WriteFileBytes(Path("w.ini"), "[Gr\xfcn]\nPreis=5 \x80\n"));
    TIniFile ini(Path("w.ini"));
    // The code page has no O with macron: rather than lose it, the file becomes UTF-8.
    ini.WriteInteger("Gr\u00fcn", "\u014cni", 1);
    QCOMPARE(ReadFileBytes(Path("w.ini")),
             QByteArray("[Gr\xc3\xbcn]\nPreis=5 \xe2\x82\xac\n\xc5\x8cni=1\n"));
    QCOMPARE(ini.ReadInteger("Gr\u00fcn", "\u014cni", 0), 1);
    // The second write must find the key under its name in the new encoding. Otherwise the section
    // would list it twice.
    ini.WriteInteger("Gr\u00fcn", "\u014cni", 2);
    QCOMPARE(ini.ReadSection("Gr\u00fcn"), QStringList({"Preis", "\u014cni"}));
}

// The three bytes of the mark are no part of the first line; with them in front, [A] would not be
// seen as a header.
void TestIniFile::utf8ByteOrderMarkIsKept()
{
    QVERIFY(WriteFileBytes(Path("bom.ini"), "\xef\xbb\xbf[A]\nk=1\n"));
    TIniFile ini(Path("bom.ini"));
    QCOMPARE(ini.ReadSections(), QStringList({"A"}));
    ini.WriteString("A", "k", "2");
    QCOMPARE(ReadFileBytes(Path("bom.ini")), QByteArray("\xef\xbb\xbf[A]\nk=2\n"));
}

namespace {

// Every key of every section with what it reads, as a reader made afresh sees them.
QMap<QString, QString> EveryValue(const TIniFile& ini)
{
    // The map sorts by "section/key", so two files compare equal when they hold the same values,
    // whatever the order of their lines.
    QMap<QString, QString> values;
    for (const QString& section : ini.ReadSections()) {
        for (const auto& [key, value] : ini.ReadSectionValues(section))
            values.insert(section + u'/' + key, value);
    }
    return values;
}

} // namespace

// Each row changes one key, and the bytes 0xC3 0xA9 of A are what is at stake: two characters in
// Windows-1252, a single one in UTF-8. A change of encoding must carry over what was read and not
// the raw bytes.
void TestIniFile::untouchedKeysReadAsBefore_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key"); // in section "Zone"; empty: the key "B" is deleted
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("utf8After");
    // A reads "Ã©" in Windows-1252; once B no longer holds a byte that is not UTF-8, the file
    // would read as UTF-8 and A as "é".
    QTest::newRow("Windows-1252 file loses its last non-UTF-8 byte")
        << QByteArray("[Zone]\nA=\xc3\xa9\nB=\xe9\n") << "B"
        << "1" << true;
    QTest::newRow("Windows-1252 file loses its last non-UTF-8 byte by a delete")
        << QByteArray("[Zone]\r\nA=\xc3\xa9\r\nB=\xe9\r\n") << ""
        << "" << true;
    // C keeps a byte that is not valid UTF-8, so the file goes on reading as Windows-1252 and need
    // not be converted.
    QTest::newRow("Windows-1252 file keeps another non-UTF-8 byte")
        << QByteArray("[Zone]\nA=\xc3\xa9\nB=\xe9\nC=\xfc\n") << "B"
        << "\u00e8" << false;
    // The new name has no place in Windows-1252, so the whole file moves to UTF-8. The two
    // characters of A then take four bytes instead of two.
    QTest::newRow("Windows-1252 file gains a character it lacks")
        << QByteArray("[Zone]\nA=\xc3\xa9\nB=\xe9\n") << "\u014cni"
        << "1" << true;
    QTest::newRow("UTF-8 file gains a name Windows-1252 cannot hold")
        << QByteArray("[Zone]\nA=\xc3\xa9\nB=caf\xc3\xa9\n") << "\u014cni"
        << "\u2603" << true;
    QTest::newRow("UTF-8 file with a byte order mark")
        << QByteArray("\xef\xbb\xbf[Zone]\nA=\xc3\xa9\n[Other]\nB=\xe2\x82\xac\n") << "C"
        << "\u00e9" << true;
}

void TestIniFile::untouchedKeysReadAsBefore()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, utf8After);
    const QString path = Path("e.ini");
    QVERIFY(WriteFileBytes(path, before));
    // Taken before the change, so the comparison covers each key the change should not affect. The
    // block below then makes the same change to this map as to the file.
    QMap<QString, QString> expected = EveryValue(TIniFile(path));
    {
        TIniFile ini(path);
        // Lets the object see the file in its old encoding before it writes, so what it holds has
        // to be brought up to date together with the file.
        ini.ReadSections();
        if (key.isEmpty()) {
            ini.DeleteKey("Zone", "B");
            expected.remove("Zone/B");
        } else {
            ini.WriteString("Zone", key, value);
            expected.insert("Zone/" + key, value);
        }
        // Asked of the object that wrote and, after the block, of a fresh one: what is held in
        // memory and what is on disk must read alike.
        QCOMPARE(EveryValue(ini), expected);
    }
    QCOMPARE(EveryValue(TIniFile(path)), expected);
    const QByteArray after = ReadFileBytes(path);
    QCOMPARE(IsValidUtf8(after), utf8After);
    // A byte order mark is neither dropped nor added, not even when the file moves to UTF-8.
    QCOMPARE(after.startsWith("\xef\xbb\xbf"), before.startsWith("\xef\xbb\xbf"));
}

void TestIniFile::linesAsThePlatformReadsThem_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QByteArray>("afterWrite"); // after writing "9" to that key
    QTest::newRow("header with a comment")
        << QByteArray("[Options]\nk=1\n[Globals] ; edited by hand\nk=2\n")
        << QStringList{"Options", "Globals"} << "Globals"
        << "k"
        << "2" << QByteArray("[Options]\nk=1\n[Globals] ; edited by hand\nk=9\n");
    // The bracket inside the comment does not count: the section is "Globals", and the new key
    // goes below the whole header line.
    QTest::newRow("new key under a header with blanks and a comment")
        << QByteArray("[Globals] \t ;[x]\nk=2\n") << QStringList{"Globals"} << "globals"
        << "j"
        << "" << QByteArray("[Globals] \t ;[x]\nk=2\nj=9\n");
    // "[B] x" opens no section, so the k=2 below it is merely a second k of [A]. The first one is
    // read and written.
    QTest::newRow("header followed by other text is no header")
        << QByteArray("[A]\nk=1\n[B] x\nk=2\n") << QStringList{"A"} << "A"
        << "k"
        << "1" << QByteArray("[A]\nk=9\n[B] x\nk=2\n");
    // The name runs up to the last bracket of the line, so a bracket inside belongs to it.
    QTest::newRow("section name holding a bracket")
        << QByteArray("[a]b]\nk=1\n") << QStringList{"a]b"} << "a]b"
        << "k"
        << "1" << QByteArray("[a]b]\nk=9\n");
    // Only a semicolon starts a comment line. With # the line is an ordinary entry and can be read
    // and changed.
    QTest::newRow("key starting with #")
        << QByteArray("[Crypt]\n#1 Rat=4\n") << QStringList{"Crypt"} << "Crypt"
        << "#1 rat"
        << "4" << QByteArray("[Crypt]\n#1 Rat=9\n");
    QTest::newRow("new key starting with #")
        << QByteArray("[Crypt]\nBat=1\n") << QStringList{"Crypt"} << "Crypt"
        << "#2 Bat"
        << "" << QByteArray("[Crypt]\nBat=1\n#2 Bat=9\n");
    // A lone CR ends a line just as LF or CR LF does, and lines written into such a file use it
    // too.
    QTest::newRow("line ends CR only")
        << QByteArray("[Zone]\rA=1\rB=2\r") << QStringList{"Zone"} << "Zone"
        << "B"
        << "2" << QByteArray("[Zone]\rA=1\rB=9\r");
    // The new key goes before the empty line that parts the sections, while the last line keeps on
    // having no line end.
    QTest::newRow("new key, line ends CR only")
        << QByteArray("[Zone]\rA=1\r\r[Next]\rx=1") << QStringList{"Zone", "Next"} << "Zone"
        << "C"
        << "" << QByteArray("[Zone]\rA=1\rC=9\r\r[Next]\rx=1");
    QTest::newRow("new section, line ends CR only")
        << QByteArray("[Zone]\rA=1\r") << QStringList{"Zone"} << "New"
        << "k"
        << "" << QByteArray("[Zone]\rA=1\r[New]\rk=9\r");
    // Each line keeps its own line end: the header [B] ends in CR, the changed k in CR LF.
    QTest::newRow("mixed line ends")
        << QByteArray("[A]\r\nk=1\n[B]\rk=2\r\n") << QStringList{"A", "B"} << "B"
        << "k"
        << "2" << QByteArray("[A]\r\nk=1\n[B]\rk=9\r\n");
}

// Compares the file after the write with the exact bytes expected, then reads the key through a
// fresh object and through the one that wrote.
void TestIniFile::linesAsThePlatformReadsThem()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, sections);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, read);
    QFETCH(QByteArray, afterWrite);
    const QString path = Path("l.ini");
    QVERIFY(WriteFileBytes(path, before));
    TIniFile ini(path);
    QCOMPARE(ini.ReadSections(), sections);
    QCOMPARE(ini.ReadString(section, key, ""), read);
    ini.WriteString(section, key, "9");
    QCOMPARE(ReadFileBytes(path), afterWrite);
    QCOMPARE(TIniFile(path).ReadString(section, key, ""), QString("9"));
    QCOMPARE(ini.ReadString(section, key, ""), QString("9"));
}

void TestIniFile::keyWithALoneSurrogateCountsUp()
{
    // The first half of a pair, as a reader cutting a name at a fixed length leaves it.
    const QString cut = QString(QChar(0xd83d)) + " Beast";
    const QString path = Path("s.ini");
    TIniFile ini(path);
    // Half a surrogate pair cannot be stored in UTF-8 and is written as the replacement character,
    // the bytes EF BF BD. The lookup has to find that line under the uncut name; otherwise each
    // round would read 0 and add another line with 1 instead of counting 1, 2, 3.
    for (int kill = 0; kill < 3; ++kill)
        ini.WriteInteger("Zone", cut, ini.ReadInteger("Zone", cut, 0) + 1);
    QCOMPARE(ReadFileBytes(path), QByteArray("[Zone]\n\xef\xbf\xbd Beast=3\n"));
    QCOMPARE(TIniFile(path).ReadInteger("Zone", cut, 0), 3);
    QVERIFY(TIniFile(path).ValueExists("zone", cut));
}

namespace {

// The writes of a full settings save of a file edited by hand, one of them a delete.
void SaveSettings(TIniFile& ini)
{
    // Covers each kind of change to HandEditedSettings: a key that exists, new keys in sections
    // that exist, the new section Globals and a deleted key. The mixed letter case of "Options"
    // and "options" must lead to the same section.
    ini.WriteInteger("Options", "MainScreen_Top", 120);
    ini.WriteInteger("Options", "MainScreen_Left", -4);
    ini.WriteBool("options", "ZoneViewSortDescending", true);
    ini.WriteString("Globals", "LastStartedVersion", "1.0.9");
    ini.DeleteKey("Login", "Password");
    ini.WriteString("Login", "UserName", "Mira");
    ini.WriteString("Customization", "LastDataZone", "Dark Forest");
    ini.WriteInteger("Customization", "CubeDelay", 450);
}

// CR LF line ends, blanks around a value, a comment as the last line and no final line end: the
// details that a save in one go could easily treat differently from single writes.
const QByteArray HandEditedSettings = "; by hand\r\n"
                                      "[Options]\r\n"
                                      "MainScreen_Top = 10 \r\n"
                                      "\r\n"
                                      "[Login]\r\n"
                                      "Password=old\r\n"
                                      "[Customization]\r\n"
                                      "ButtonStyle=2\r\n"
                                      "; end";

} // namespace

// Makes the same changes to two equal files, one write at a time and as a batch, and expects equal
// bytes.
void TestIniFile::batchWritesTheBytesOfSingleWrites()
{
    QVERIFY(WriteFileBytes(Path("one.ini"), HandEditedSettings));
    QVERIFY(WriteFileBytes(Path("batch.ini"), HandEditedSettings));
    TIniFile single(Path("one.ini"));
    SaveSettings(single);
    TIniFile batch(Path("batch.ini"));
    // A save puts a new file in the place of the old one, so another inode means that the file was
    // written, and the same inode further down that it was not.
    const ino_t before = InodeOf(Path("batch.ini"));
    batch.WriteBatch([&] {
        SaveSettings(batch);
        // Reads in the batch see its writes.
        QCOMPARE(batch.ReadString("Login", "UserName", ""), QString("Mira"));
        QVERIFY(!batch.ValueExists("Login", "Password"));
        // Nothing is on disk before the batch ends.
        QCOMPARE(ReadFileBytes(Path("batch.ini")), HandEditedSettings);
    });
    QCOMPARE(ReadFileBytes(Path("batch.ini")), ReadFileBytes(Path("one.ini")));
    QVERIFY(InodeOf(Path("batch.ini")) != before);
    QCOMPARE(EveryValue(TIniFile(Path("batch.ini"))), EveryValue(single));

    // A batch that writes nothing does not touch the file.
    const ino_t written = InodeOf(Path("batch.ini"));
    batch.WriteBatch([&] { batch.ReadSections(); });
    QCOMPARE(InodeOf(Path("batch.ini")), written);
}

namespace {

// One step of a row below: "section\tkey\tvalue" writes, "section\tkey" deletes, "read"
// reads every value in between.
void RunStep(TIniFile& ini, const QString& step)
{
    // Empty parts are kept when splitting, so "B\tx\t" has three fields and writes an empty value,
    // whereas "A\tk" has two and deletes.
    const QStringList fields = step.split(u'\t');
    if (fields.size() == 3)
        ini.WriteString(fields[0], fields[1], fields[2]);
    else if (fields.size() == 2)
        ini.DeleteKey(fields[0], fields[1]);
    else
        QVERIFY(!EveryValue(ini).isEmpty());
}

} // namespace

void TestIniFile::batchGivesTheBytesOfTheSameWritesOneByOne_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("after");

    // The last step writes an empty value: the line stays as "x=" and is not removed.
    QTest::newRow("existing keys, blanks around their values kept")
        << QByteArray("[A]\r\n  k =  1 \r\nj=2\t\r\n[B]\r\nx=1\r\n")
        << QStringList({"a\tK\t5", "A\tj\t66", "B\tx\t"})
        << QByteArray("[A]\r\n  k =  5 \r\nj=66\t\r\n[B]\r\nx=\r\n");
    // n2 goes behind n1, which the same batch has added, so the insertion point has to move along
    // with each new key.
    QTest::newRow("new keys after the last key of their section")
        << QByteArray("[A]\nk=1\n; note\n\n[B]\nx=1\n")
        << QStringList({"A\tn1\t1", "b\ty\t2", "a\tn2\t2"})
        << QByteArray("[A]\nk=1\nn1=1\nn2=2\n; note\n\n[B]\nx=1\ny=2\n");
    // The last step adds to N1 under the name n1 after N2 was started behind it, so the line goes
    // into the middle of what the batch has built and not to the end.
    QTest::newRow("new sections at the end, in the order written")
        << QByteArray("[A]\nk=1\n") << QStringList({"N1\ta\t1", "A\tm\t2", "N2\tb\t2", "n1\tc\t3"})
        << QByteArray("[A]\nk=1\nm=2\n[N1]\na=1\nc=3\n[N2]\nb=2\n");
    // A null array and not merely an empty one: the test then creates no file, and the batch has
    // to make it.
    QTest::newRow("no file yet") << QByteArray() << QStringList({"A\ta\t1", "B\tb\t2", "a\tc\t3"})
                                 << QByteArray("[A]\na=1\nc=3\n[B]\nb=2\n");
    QTest::newRow("Windows-1252 stays so")
        << QByteArray("[Gr\xfcn]\r\nPreis=5 \x80\r\n")
        << QStringList({"Gr\u00fcn\tCaf\u00e9\t\u2014", "gr\u00fcn\tPreis\t6 \u20ac"})
        << QByteArray("[Gr\xfcn]\r\nPreis=6 \x80\r\nCaf\xe9=\x97\r\n");
    // One value is written before the change of encoding and one after it. Both must end up as
    // UTF-8, as must the euro sign that was there before.
    QTest::newRow("Windows-1252 moves to UTF-8 for a character it lacks")
        << QByteArray("[Gr\xfcn]\nPreis=5 \x80\n")
        << QStringList({"Gr\u00fcn\ta\t\u00e9", "Gr\u00fcn\t\u014cni\t1", "Gr\u00fcn\tb\t\u00e9"})
        << QByteArray(
               "[Gr\xc3\xbcn]\nPreis=5 \xe2\x82\xac\na=\xc3\xa9\n\xc5\x8cni=1\nb=\xc3\xa9\n");
    // Once its last byte that is not UTF-8 is gone, the rest would read otherwise as UTF-8.
    QTest::newRow("Windows-1252 moves to UTF-8 when it would read as UTF-8")
        << QByteArray("[A]\nk=\xe9\nm=\xc3\xa9\n")
        << QStringList({"A\tn\t1", "A\tk\tx", "A\tz\t\u00fc"})
        << QByteArray("[A]\nk=x\nm=\xc3\x83\xc2\xa9\nn=1\nz=\xc3\xbc\n");
    // Lines are added in the middle and at the end in turn. Whatever comes last goes without a
    // line end, here d=5, while lines that are no longer last have gained theirs.
    QTest::newRow("no final line end")
        << QByteArray("[A]\nk=1\n[B]\nx=1")
        << QStringList({"B\ty\t2", "C\tc\t3", "A\tn\t1", "B\tz\t4", "C\td\t5"})
        << QByteArray("[A]\nk=1\nn=1\n[B]\nx=1\ny=2\nz=4\n[C]\nc=3\nd=5");
    QTest::newRow("CR LF line ends")
        << QByteArray("[A]\r\nk=1\r\n") << QStringList({"A\tk\t2", "A\tn\t1", "B\tb\t1"})
        << QByteArray("[A]\r\nk=2\r\nn=1\r\n[B]\r\nb=1\r\n");
    QTest::newRow("lone CR line ends, no final one")
        << QByteArray("[A]\rk=1") << QStringList({"A\tn\t1", "B\tb\t2"})
        << QByteArray("[A]\rk=1\rn=1\r[B]\rb=2");
    // The second write has to find the line the first one made, also in other letter case and in a
    // section that is itself new, and must not add another.
    QTest::newRow("a key written twice")
        << QByteArray("[A]\nk=1\n")
        << QStringList({"A\tk\t2", "A\tK\t3", "A\tn\t1", "a\tN\t2", "B\tx\t1", "b\tX\t2"})
        << QByteArray("[A]\nk=3\nn=2\n[B]\nx=2\n");
    // Writing " 2" gives "k= 2". On the next write the blank in front counts as spacing around the
    // value and stays, so "3 " turns the line into "k= 3 " with blanks on both sides.
    QTest::newRow("a key written twice, blanks in its values")
        << QByteArray("[A]\nk=1\n") << QStringList({"A\tk\t 2", "A\tk\t3 ", "A\tn\t 4", "A\tn\t5"})
        << QByteArray("[A]\nk= 3 \nn= 5\n");
    // The keys are visited backwards and across sections, and k1 exists in both, so a search may
    // neither rely on the order of the writes nor mix up the sections.
    QTest::newRow("keys written out of file order")
        << QByteArray("[A]\nk1=1\nk2=2\nk3=3\n[B]\nk1=1\n")
        << QStringList({"A\tk3\t30", "A\tk1\t10", "B\tK1\t11", "A\tk2\t20", "a\tK2\t21",
                        "A\tk4\t40", "B\tk1\t12"})
        << QByteArray("[A]\nk1=10\nk2=21\nk3=30\nk4=40\n[B]\nk1=12\n");
    QTest::newRow("a repeated section is left alone")
        << QByteArray("[A]\nk=1\n[a]\nk=2\n") << QStringList({"a\tn\t1", "A\tk\t5"})
        << QByteArray("[A]\nk=5\nn=1\n[a]\nk=2\n");
    // After k is deleted, n=1 has to follow j and m=4 has to follow n. The reads in between must
    // see each state correctly without disturbing the writes still to come.
    QTest::newRow("reads and deletes between the writes")
        << QByteArray("[A]\nk=1\nj=2\n")
        << QStringList({"A\tn\t1", "read", "A\tk", "A\tj\t3", "B\tb\t1", "read", "A\tm\t4"})
        << QByteArray("[A]\nj=3\nn=1\nm=4\n[B]\nb=1\n");
}

// Single writes and the batch are both held against the expected bytes, not just against each
// other, so a mistake they share would show.
void TestIniFile::batchGivesTheBytesOfTheSameWritesOneByOne()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, after);
    // A null array means that the file does not exist yet; both paths are then left empty.
    if (!before.isNull()) {
        QVERIFY(WriteFileBytes(Path("one.ini"), before));
        QVERIFY(WriteFileBytes(Path("batch.ini"), before));
    }
    TIniFile single(Path("one.ini"));
    for (const QString& step : steps)
        RunStep(single, step);
    QCOMPARE(ReadFileBytes(Path("one.ini")), after);

    TIniFile batch(Path("batch.ini"));
    batch.WriteBatch([&] {
        for (const QString& step : steps)
            RunStep(batch, step);
    });
    QCOMPARE(ReadFileBytes(Path("batch.ini")), after);
    // What the batch's object reads is what a reader made afresh reads.
    QCOMPARE(EveryValue(batch), EveryValue(TIniFile(Path("batch.ini"))));
    QCOMPARE(EveryValue(batch), EveryValue(single));
}

void TestIniFile::refusedBatchLeavesTheFileWhole_data()
{
    QTest::addColumn<bool>("refusedName");
    QTest::newRow("the file grows past what the disk takes") << false;
    QTest::newRow("a name is refused part-way") << true;
}

void TestIniFile::refusedBatchLeavesTheFileWhole()
{
    // The batch can fail in two ways: when the collected bytes are saved, or earlier, when a name
    // is refused inside it. Either way nothing of it may remain.
    QFETCH(bool, refusedName);
    const QString path = Path("s.ini");
    QVERIFY(WriteFileBytes(path, HandEditedSettings));
    TIniFile ini(path);
    QString message;
    {
        // Room for the first writes one by one, not for all of them.
        const TFileSizeLimit limit(refusedName ? RLIM_INFINITY : HandEditedSettings.size() + 20);
        try {
            ini.WriteBatch([&] {
                // All of these writes succeed before the refused name comes, so the batch already
                // holds changes that have to be dropped with it.
                SaveSettings(ini);
                if (refusedName)
                    ini.WriteString("Login", "a=b", "1");
            });
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    // The caller gets the same message for both kinds of failure.
    QCOMPARE(message, "Unable to write to " + path);
    QCOMPARE(ReadFileBytes(path), HandEditedSettings);
    QCOMPARE(FolderEntries(FDir->path()), QStringList({"s.ini"}));
    // The writes that never reached the file are not read back either.
    QCOMPARE(ini.ReadString("Login", "Password", ""), QString("old"));
    QVERIFY(!ini.ValueExists("Login", "UserName"));
}

// Follows k through three versions of the file: 1 is held while the file already says 2, the write
// of j takes up the 2, and the 3 written after that is seen only once the hold has ended.
void TestIniFile::readOnceLooksAtTheFileOnce()
{
    const QString path = Path("r.ini");
    QVERIFY(WriteFileBytes(path, "[A]\nk=1\n"));
    TIniFile ini(path);
    {
        // Reads through ini answer from what is held for as long as this object lives; the end of
        // the block ends the hold.
        const TIniFile::TReadOnce once = ini.ReadOnce();
        QCOMPARE(ini.ReadInteger("A", "k", 0), 1);
        QVERIFY(WriteFileBytes(path, "[A]\nk=2\n"));
        QCOMPARE(ini.ReadInteger("A", "k", 0), 1);
        // A write looks again: the change made meanwhile stays.
        ini.WriteInteger("A", "j", 5);
        QCOMPARE(ReadFileBytes(path), QByteArray("[A]\nk=2\nj=5\n"));
        QVERIFY(WriteFileBytes(path, "[A]\nk=3\nj=5\n"));
        // Still under the hold, but now with the content the write has read: 2, not the 1 from the
        // start and not yet the 3 on disk.
        QCOMPARE(ini.ReadInteger("A", "k", 0), 2);
    }
    // The hold is over: the next read looks again.
    QCOMPARE(ini.ReadInteger("A", "k", 0), 3);
}

// The answers come in the order of the keys asked for, one for each, also when a key is repeated.
// A key that exists without a value gives an empty string; a missing one gives no value at all.
void TestIniFile::readValuesOfManyKeys()
{
    QVERIFY(WriteFileBytes(Path("v.ini"), "[A]\n"
                                          "k1 = one \n"
                                          "k2=\n"
                                          "K1=second of k1\n"
                                          "k3=3\n"
                                          "[B]\n"
                                          "k1=b\n"));
    const TIniFile ini(Path("v.ini"));
    using TValues = std::vector<std::optional<QString>>;
    // In file order, out of it, in other letter case, repeated, missing: each as ReadString
    // reads it.
    QCOMPARE(ini.ReadValues("a", {"k1", "K2", "k3", "missing", "k3", " K1 ", "k2"}),
             TValues({"one", "", "3", std::nullopt, "3", "one", ""}));
    QCOMPARE(ini.ReadValues("A", {"k3", "k1"}), TValues({"3", "one"}));
    QCOMPARE(ini.ReadValues("B", {"k3", "k1"}), TValues({std::nullopt, "b"}));
    // An unknown section gives as many empty answers as there are keys, here two, and not an empty
    // list.
    QCOMPARE(ini.ReadValues("no such section", {"k1", "k2"}), TValues(2));
    QCOMPARE(ini.ReadValues("A", {}), TValues());
}

void TestIniFile::deleteKey()
{
    QVERIFY(WriteFileBytes(Path("del.ini"), "[A]\r\nk=1\r\nK=2\r\nj=3\r\n[B]\r\nz=1"));
    TIniFile ini(Path("del.ini"));
    // Only the first of the two lines goes, so the second, K=2, is from now on the one that is
    // read.
    ini.DeleteKey("a", "K");
    QCOMPARE(ReadFileBytes(Path("del.ini")), QByteArray("[A]\r\nK=2\r\nj=3\r\n[B]\r\nz=1"));
    QCOMPARE(ini.ReadString("A", "k", "?"), QString("2"));
    // The deleted line was the last and had no line end, so the line end before it goes as well
    // and the file again stops without one. The header stays although its section is now empty.
    ini.DeleteKey("B", "z");
    QCOMPARE(ReadFileBytes(Path("del.ini")), QByteArray("[A]\r\nK=2\r\nj=3\r\n[B]"));

    // Nothing to delete: no write, not even a new file.
    TIniFile none(Path("none.ini"));
    none.DeleteKey("A", "k");
    QVERIFY(!QFileInfo::exists(Path("none.ini")));
}

// What stands in the way of a write in refusedWrites(), which sets up the matching obstacle for
// each value.
enum class TRefusal
{
    ReadOnlyFile,
    UnreadableFile,
    NewFileInReadOnlyFolder,
    FolderInItsPlace,
    MissingFolder,
    ParentIsAFile,
    // The folder is writable here, so the limit strikes while a new file is being written beside
    // the old one.
    FileSizeLimit,
    // The folder is read-only and the file writable, so the limit strikes while the old file
    // itself is being overwritten.
    InPlaceFileSizeLimit,
};
// Lets QtTest carry the enum as a column of its own type.
Q_DECLARE_METATYPE(TRefusal)

void TestIniFile::refusedWrites_data()
{
    QTest::addColumn<TRefusal>("refusal");
    QTest::addColumn<bool>("newSection");
    // Each of the 8 obstacles is met with a change to an existing line and with a section added at
    // the end, which makes 16 rows.
    for (const bool newSection : {false, true}) {
        const char* kind = newSection ? ", new section" : ", existing key";
        QTest::addRow("read-only file%s", kind) << TRefusal::ReadOnlyFile << newSection;
        QTest::addRow("unreadable file%s", kind) << TRefusal::UnreadableFile << newSection;
        QTest::addRow("new file in read-only folder%s", kind)
            << TRefusal::NewFileInReadOnlyFolder << newSection;
        QTest::addRow("folder in its place%s", kind) << TRefusal::FolderInItsPlace << newSection;
        QTest::addRow("missing folder%s", kind) << TRefusal::MissingFolder << newSection;
        QTest::addRow("parent is a file%s", kind) << TRefusal::ParentIsAFile << newSection;
        QTest::addRow("file size limit%s", kind) << TRefusal::FileSizeLimit << newSection;
        QTest::addRow("file size limit, read-only folder%s", kind)
            << TRefusal::InPlaceFileSizeLimit << newSection;
    }
}

// Sets up the obstacle, notes the folder's entries and the file's bytes, tries one write and
// expects the right message with both unchanged.
void TestIniFile::refusedWrites()
{
    QFETCH(TRefusal, refusal);
    QFETCH(bool, newSection);
    const QString folder = FDir->path();
    const QByteArray content = "; kept\r\n[A]\r\nk=1\r\n";
    QString path = Path("data.ini");
    // Optional because only two rows need it. It is declared out here so that a limit set in the
    // switch still holds during the write further down.
    std::optional<TFileSizeLimit> limit;
    switch (refusal) {
    case TRefusal::ReadOnlyFile:
        QVERIFY(WriteFileBytes(path, content));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        break;
    case TRefusal::UnreadableFile:
        // Reads as empty: written over, it would lose every entry.
        QVERIFY(WriteFileBytes(path, content));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner | QFileDevice::WriteOther));
        break;
    case TRefusal::NewFileInReadOnlyFolder:
        // No file is made here. The folder is closed further down, once its general rights have
        // been set.
        break;
    case TRefusal::FolderInItsPlace:
        QVERIFY(QDir(folder).mkdir("data.ini"));
        break;
    case TRefusal::MissingFolder:
        // The folder "missing" is never created, and the write must not create it either.
        path = Path("missing/data.ini");
        break;
    case TRefusal::ParentIsAFile:
        QVERIFY(WriteFileBytes(Path("plain"), "x"));
        path = Path("plain/data.ini");
        break;
    case TRefusal::FileSizeLimit:
        QVERIFY(WriteFileBytes(path, content));
        // The content is 18 bytes long, so the limit is 20. With the new value in place of the 1
        // the file would need 43 bytes, so the old file fits and the new one cannot.
        limit.emplace(content.size() + 2);
        break;
    case TRefusal::InPlaceFileSizeLimit:
        // Written in place, so the failed write has cut the file and must put it back.
        QVERIFY(WriteFileBytes(path, content));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther));
        limit.emplace(content.size() + 2);
        break;
    }
    // Open to the ordinary user that the permission cases run as.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther));
    // Closed only now, since the files of these rows had to be created first and the call above
    // has just opened the folder.
    if (refusal == TRefusal::NewFileInReadOnlyFolder || refusal == TRefusal::InPlaceFileSizeLimit)
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Taken after all rights are set, so the comparison at the end shows the effect of the write
    // alone.
    const QStringList entriesBefore = FolderEntries(folder);
    const QByteArray bytesBefore = ReadFileBytes(path);

    QString message;
    QString expected;
    {
        std::optional<TUnprivileged> unprivileged;
        // File rights do not stop root, so the rows that depend on them run as an ordinary user.
        // In the other rows the write fails whoever runs it.
        if (refusal == TRefusal::ReadOnlyFile || refusal == TRefusal::UnreadableFile ||
            refusal == TRefusal::NewFileInReadOnlyFolder ||
            refusal == TRefusal::InPlaceFileSizeLimit) {
            unprivileged.emplace();
            if (!unprivileged->Works())
                QSKIP("running as root without the right to act as another user");
        }
        // The folder is open to all, so a file of root's is refused there for that reason.
        const QString why = TSafeFile::SharedFolderRefusal(path);
        expected = why.isEmpty() ? "Unable to write to " + path : why;
        TIniFile ini(path);
        try {
            ini.WriteString(newSection ? "B" : "A", "k", "a longer value than before");
        } catch (const TError& error) {
            message = error.Message();
        }
    }
    // Lifted before the checks, so that nothing but the write runs under the limit.
    limit.reset();
    QCOMPARE(message, expected);
    QCOMPARE(FolderEntries(folder), entriesBefore);
    QCOMPARE(ReadFileBytes(path), bytesBefore);
    // These rows started with a file. Checking its first reading against the content makes sure
    // that two empty readings did not merely agree with each other.
    if (refusal == TRefusal::ReadOnlyFile || refusal == TRefusal::UnreadableFile ||
        refusal == TRefusal::FileSizeLimit || refusal == TRefusal::InPlaceFileSizeLimit)
        QCOMPARE(bytesBefore, content);
}

// A refusal is no verdict on the file for good: the same object writes once the folder
// that stood in the file's place has gone.
void TestIniFile::writeGoesThroughOnceTheObstacleIsGone()
{
    const QString path = Path("data.ini");
    QVERIFY(QDir(FDir->path()).mkdir("data.ini"));
    TIniFile ini(path);
    // Lets the object meet the folder before it writes: the read gives the default, and what it
    // learnt here must not spoil the write that follows later.
    QCOMPARE(ini.ReadInteger("A", "k", 7), 7);
    QVERIFY_THROWS_EXCEPTION(TError, ini.WriteInteger("A", "k", 1));
    QVERIFY(QDir(FDir->path()).rmdir("data.ini"));
    ini.WriteInteger("A", "k", 2);
    QCOMPARE(TIniFile(path).ReadInteger("A", "k", 0), 2);
    QCOMPARE(ini.ReadInteger("A", "k", 0), 2);
}

// Each row would, if written as it stands, read back as something other than the one entry meant:
// further lines, another key, a comment or a header.
void TestIniFile::namesThatWouldPlantOtherLinesAreRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Would end the entry early and add a section [B] with an entry of its own.
    QTest::newRow("line feed in value") << "A"
                                        << "k"
                                        << "1\n[B]\nx=2";
    QTest::newRow("carriage return in value") << "A"
                                              << "k"
                                              << "1\rx=2";
    QTest::newRow("line feed in key") << "A"
                                      << "k\nj"
                                      << "1";
    // The text closes the first bracket and opens another, so one header would turn into two.
    QTest::newRow("line feed in section") << "A]\n[B"
                                          << "k"
                                          << "1";
    // The line "a=b=1" would read back as key a with the value "b=1".
    QTest::newRow("equals sign in key") << "A"
                                        << "a=b"
                                        << "1";
    // Cut of its blanks the key is empty, and a line with nothing before the equals sign is no
    // entry.
    QTest::newRow("empty key") << "A"
                               << " "
                               << "1";
    QTest::newRow("key like a comment") << "A"
                                        << ";k"
                                        << "1";
    // Key and value are harmless apart, but together they form the line "[k=]", which is a header.
    // The check therefore has to look at the whole line.
    QTest::newRow("entry like a header") << "A"
                                         << "[k"
                                         << "]";
}

void TestIniFile::namesThatWouldPlantOtherLinesAreRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray content = "[A]\nk=0\n";
    QVERIFY(WriteFileBytes(Path("p.ini"), content));
    TIniFile ini(Path("p.ini"));
    QVERIFY_THROWS_EXCEPTION(TError, ini.WriteString(section, key, value));
    QCOMPARE(ReadFileBytes(Path("p.ini")), content);
}

void TestIniFile::writableFileInReadOnlyFolderIsWrittenInPlace()
{
    const QString path = Path("inplace.ini");
    QVERIFY(WriteFileBytes(path, "[A]\nk=1\n"));
    // Others may write too, because the write below runs as an ordinary user who need not own the
    // file.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther));
    // Without the right to write here no temporary file can be made beside the original, which
    // leaves overwriting the file itself as the only way.
    QVERIFY(QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
    // Must be the same afterwards, as proof that the file was overwritten and not replaced.
    const ino_t inode = InodeOf(path);
    {
        TUnprivileged unprivileged;
        if (!unprivileged.Works())
            QSKIP("running as root without the right to act as another user");
        TIniFile ini(path);
        ini.WriteString("A", "k", "2");
        // A second write in place, this time one that lengthens the file by a section.
        ini.WriteString("B", "j", "3");
    }
    QCOMPARE(ReadFileBytes(path), QByteArray("[A]\nk=2\n[B]\nj=3\n"));
    QCOMPARE(InodeOf(path), inode);
    QCOMPARE(FolderEntries(FDir->path()), QStringList({"inplace.ini"}));
    // The pending copy that guarded each write is gone once the write is done.
    QCOMPARE(FolderEntries(FLocalData->Path() + '/' + QCoreApplication::applicationName() +
                           "/PendingWrites"),
             QStringList());
}

void TestIniFile::permissionsAreKept()
{
    const QString path = Path("perm.ini");
    QVERIFY(WriteFileBytes(path, "[A]\nk=1\n"));
    // The group's right to read sets this mode apart from that of a file open to its owner alone,
    // so it has to be carried over to the new file on purpose.
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    const ino_t inode = InodeOf(path);
    TIniFile ini(path);
    ini.WriteString("A", "k", "2");
    // Qt also reports what the current user may do, as ReadUser and WriteUser. Those flags were
    // not part of what was set and are masked out.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             permissions);
    // Replaced, not rewritten in place: a crash mid-write leaves the old file whole.
    QVERIFY(InodeOf(path) != inode);
    QCOMPARE(ReadFileBytes(path), QByteArray("[A]\nk=2\n"));
}

void TestIniFile::changesBehindItsBackAreSeen()
{
    const QString path = Path("c.ini");
    QVERIFY(WriteFileBytes(path, "[A]\nk=1\n"));
    TIniFile ini(path);
    QCOMPARE(ini.ReadInteger("A", "k", 0), 1);

    // Same size, rewritten in place, and the time stamp set back: only the bytes tell.
    struct stat before
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(WriteFileBytes(path, "[A]\nk=2\n"));
    // Together with the equal size this hides the change from size and time of modification alike,
    // so the object has to notice it by the content.
    const utimbuf times{before.st_atime, before.st_mtime};
    QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
    QCOMPARE(ini.ReadInteger("A", "k", 0), 2);

    // Another writer, then this one again: neither loses the other's entries.
    TIniFile other(path);
    // ini last read the file before j was added. Its own write has to start from the file as it is
    // now, or j=5 would be lost.
    other.WriteInteger("A", "j", 5);
    ini.WriteInteger("A", "k", 3);
    QCOMPARE(ReadFileBytes(path), QByteArray("[A]\nk=3\nj=5\n"));

    QVERIFY(QFile::remove(path));
    // Once the file is gone the object forgets its entries and gives defaults, as for a file that
    // never existed.
    QCOMPARE(ini.ReadInteger("A", "k", -1), -1);
    QCOMPARE(ini.ReadSections(), QStringList());
}

void TestIniFile::filesOfOtherNamesAreNeverTouched_data()
{
    // Copies a player makes, and names that come close to the engine's own temporary files.
    QTest::addColumn<QString>("name");
    // The names that may be swept, as the next test shows, are a dot, the file's own name,
    // ".qmtmp-" and six ASCII letters or digits. Those here miss that by one detail: no dot in
    // front, five or seven characters, a hyphen or an accented letter among them, other letter
    // case, or the name of another file.
    for (const char* name :
         {"t.ini.backup", "t.ini.BACKUP", "t.ini.old123", "t.ini.2024v1", "t.ini.Ab3dE9",
          "t.ini.qmtmp-Ab3dE9", ".t.ini.qmtmp-Ab3dE", ".t.ini.qmtmp-Ab3dE9x", ".t.ini.qmtmp-Ab-dE9",
          ".t.ini.qmtmp-Ab3d\xc3\xa9", ".T.INI.qmtmp-Ab3dE9", ".u.ini.qmtmp-Ab3dE9",
          ".t.ini.Ab3dE9", "t.ini~", ".t.ini.swp"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void TestIniFile::filesOfOtherNamesAreNeverTouched()
{
    QFETCH(QString, name);
    const QByteArray content = "[A]\nk=0\n";
    QVERIFY(WriteFileBytes(Path(name), content));
    // Older than any age a sweep could wait for.
    const utimbuf old{time(nullptr) - 30 * 86400, time(nullptr) - 30 * 86400};
    QCOMPARE(utime(QFile::encodeName(Path(name)).constData(), &old), 0);
    // A new object for each write, so that whatever is done once per object is also done twenty
    // times.
    for (int write = 0; write < 20; ++write) {
        TIniFile ini(Path("t.ini"));
        ini.WriteInteger("A", "k", write);
    }
    QStringList entries = FolderEntries(FDir->path());
    // Where the other name sorts relative to t.ini depends on the row, so both lists are sorted
    // before they are compared.
    entries.sort();
    QStringList expected{name, "t.ini"};
    expected.sort();
    QCOMPARE(entries, expected);
    QCOMPARE(ReadFileBytes(Path(name)), content);
    QFileInfo info(Path(name));
    // Equal bytes alone would not show a rewrite with the same content; the unchanged old time
    // does.
    QCOMPARE(info.lastModified().toSecsSinceEpoch(), qint64(old.modtime));
}

void TestIniFile::killedWritersTemporaryFilesAreSwept()
{
    // Two writers killed between making their temporary file and renaming it, and one still
    // at work, which holds its file.
    const QStringList killed = {".t.ini.qmtmp-Ab3dE9", ".t.ini.qmtmp-000000"};
    const QString atWork = ".t.ini.qmtmp-zzZZ99";
    for (const QString& name : killed + QStringList{atWork})
        QVERIFY(WriteFileBytes(Path(name), "[A]\nk=half"));
    // Stays open until the middle of the test, because the lock set below lasts only as long as
    // this descriptor.
    const int held = open(QFile::encodeName(Path(atWork)).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);
    struct flock writing
    {
    };
    // The empty braces above set all other fields to zero: start and length then cover the whole
    // file, and l_pid has to be 0 for F_OFD_SETLK.
    writing.l_type = F_WRLCK;
    writing.l_whence = SEEK_SET;
    // An open file description lock belongs to this open file and not to the process. It therefore
    // also stands in the way of other descriptors in the same process, which lets one test play
    // both writers.
    QCOMPARE(fcntl(held, F_OFD_SETLK, &writing), 0);

    TIniFile ini(Path("t.ini"));
    ini.WriteString("A", "k", "1");
    // The two files nobody holds are gone after a single write, while the locked one is left to
    // its writer.
    QCOMPARE(FolderEntries(FDir->path()), QStringList({atWork, "t.ini"}));
    // Closing the descriptor drops the lock, as if that writer had died. The next object's write
    // may then sweep its file too.
    close(held);
    TIniFile next(Path("t.ini"));
    next.WriteString("A", "k", "2");
    QCOMPARE(FolderEntries(FDir->path()), QStringList({"t.ini"}));
    QCOMPARE(ReadFileBytes(Path("t.ini")), QByteArray("[A]\nk=2\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
