// The ranking of shifts: short texts in each script come out right whatever the shift
// and however the text is cut into pieces, a crib keeps the shifts it was found under,
// the confidences mean what they say, and the tables hold chances.
#include "guess/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "guess/generated/tables.h"

namespace {

std::string Shifted(std::string text, int shift) {
  for (char& byte : text) {
    byte = static_cast<char>(byte + shift);
  }
  return text;
}

// `file` as loading leaves it under the shift that turned a byte of it into an LF:
// without its LFs.
std::string Loaded(std::string file) {
  std::erase(file, '\n');
  return file;
}

std::vector<Candidate> RankWhole(std::string_view text, const CribSearch* crib = nullptr) {
  ShiftGuess guess;
  guess.Add(text);
  return guess.Rank(crib);
}

struct Sample {
  const char* language;
  const char* text;
};

void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.language; }

class ShortTextTest : public testing::TestWithParam<std::tuple<Sample, int>> {};

TEST_P(ShortTextTest, RanksTheShiftThatUndoesTheirsFirst) {
  const auto& [sample, shift] = GetParam();
  const std::vector<Candidate> ranked = RankWhole(Shifted(sample.text, shift));
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_GT(ranked.front().confidence, 0.9);
}

constexpr Sample kSamples[] = {
    {"English", "The file could not be opened for writing."},
    {"English", "Press any key to continue"},
    {"German", "Die Datei konnte nicht geöffnet werden."},
    {"German", "Grüße aus München über die Straße"},
    {"French", "Le fichier est introuvable, vérifiez le chemin."},
    {"French", "Ça a été très déçu à côté"},
    {"Spanish", "No se pudo abrir el archivo de configuración."},
    {"Spanish", "El niño pequeño comió una piña"},
    {"Russian", "Не удалось открыть файл для записи."},
    {"Russian", "Привет, как дела?"},
    {"Ukrainian", "Не вдалося відкрити файл."},
};

INSTANTIATE_TEST_SUITE_P(EachScript, ShortTextTest,
                         testing::Combine(testing::ValuesIn(kSamples),
                                          testing::Values(1, 13, 32, -32, 128, -1, 200)));

// Texts over 512 bytes are scored by their byte pairs, not their triples: a paragraph
// in each language, each under shifts spread over all 256.
class LongTextTest : public testing::TestWithParam<std::tuple<Sample, int>> {};

TEST_P(LongTextTest, RanksTheShiftThatUndoesTheirsFirst) {
  const auto& [sample, shift] = GetParam();
  ASSERT_GT(std::string_view(sample.text).size(), 512U);
  const std::vector<Candidate> ranked = RankWhole(Shifted(sample.text, shift));
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_GT(ranked.front().confidence, 0.99);
}

constexpr Sample kParagraphs[] = {
    {"English",
     "The old mill stood at the edge of the village, where the river bent towards the "
     "hills. Nobody had worked there for years, but the children still went down on "
     "summer evenings to throw stones into the water and watch the wheel turn slowly in "
     "the current. One of them, a quiet girl called Margaret, wrote every visit down in "
     "a small green notebook: the weather, the height of the river, and which birds were "
     "nesting under the roof. When the council decided to sell the building, it was her "
     "notebook that convinced them to keep it as a museum instead."},
    {"German",
     "Am Rand des Dorfes, wo der Fluss sich zu den Hügeln hin biegt, stand die alte "
     "Mühle. Seit Jahren hatte dort niemand mehr gearbeitet, aber die Kinder gingen an "
     "Sommerabenden immer noch hinunter, um Steine ins Wasser zu werfen und zuzusehen, "
     "wie sich das Rad langsam in der Strömung drehte. Eines von ihnen, ein stilles "
     "Mädchen namens Grete, schrieb jeden Besuch in ein kleines grünes Heft: das Wetter, "
     "die Höhe des Flusses und welche Vögel unter dem Dach nisteten. Als der Gemeinderat "
     "das Gebäude verkaufen wollte, überzeugte ihn gerade dieses Heft, es als Museum zu "
     "behalten."},
    {"French",
     "Le vieux moulin se dressait au bord du village, là où la rivière s'incline vers les "
     "collines. Personne n'y travaillait plus depuis des années, mais les enfants y "
     "descendaient encore les soirs d'été pour jeter des cailloux dans l'eau et regarder "
     "la roue tourner lentement dans le courant. L'une d'eux, une fille discrète nommée "
     "Margot, notait chaque visite dans un petit carnet vert : le temps qu'il faisait, la "
     "hauteur de la rivière et les oiseaux qui nichaient sous le toit. Quand la mairie "
     "décida de vendre le bâtiment, c'est ce carnet qui la convainquit d'en faire un "
     "musée."},
    {"Spanish",
     "El viejo molino estaba al borde del pueblo, donde el río se curva hacia las "
     "colinas. Nadie había trabajado allí desde hacía años, pero los niños todavía bajaban "
     "en las tardes de verano para tirar piedras al agua y mirar cómo la rueda giraba "
     "despacio con la corriente. Una de ellos, una niña callada llamada Margarita, "
     "apuntaba cada visita en un pequeño cuaderno verde: el tiempo, la altura del río y "
     "qué pájaros anidaban bajo el tejado. Cuando el ayuntamiento decidió vender el "
     "edificio, fue su cuaderno lo que lo convenció de conservarlo como museo."},
    {"Russian",
     "Старая мельница стояла на краю деревни, там, где река поворачивает к холмам. Уже "
     "много лет там никто не работал, но дети по-прежнему спускались туда летними "
     "вечерами, чтобы бросать камни в воду и смотреть, как колесо медленно вращается в "
     "течении. Одна из них, тихая девочка по имени Маргарита, записывала каждый поход в "
     "маленькую зелёную тетрадь: погоду, высоту реки и то, какие птицы вьют гнёзда под "
     "крышей."},
    {"Ukrainian",
     "Старий млин стояв на краю села, там, де річка повертає до пагорбів. Уже багато "
     "років там ніхто не працював, але діти й далі спускалися туди літніми вечорами, щоб "
     "кидати камінці у воду й дивитися, як колесо повільно обертається за течією. Одна з "
     "них, тиха дівчинка на ім'я Маргарита, записувала кожен похід до маленького зеленого "
     "зошита: погоду, висоту річки і те, які птахи в'ють гнізда під дахом."},
};

INSTANTIATE_TEST_SUITE_P(EachScript, LongTextTest,
                         testing::Combine(testing::ValuesIn(kParagraphs),
                                          testing::Range(1, 256, 17)));

// A paragraph under rules of dashes, which hold more than half of its bytes, is still
// text: a program's NULs are one byte among random ones, and these dashes are not. (Its
// figure stays below 99%: the models read rules of asterisks, 3 below, nearly as well.)
class UnderRulesTest : public testing::TestWithParam<int> {};

TEST_P(UnderRulesTest, ReadAsText) {
  std::string text = std::string(kParagraphs[0].text) + "\n";
  for (int line = 0; line < 40; ++line) {
    text += std::string(75, '-') + "\n";
  }
  const std::vector<Candidate> ranked = RankWhole(Shifted(text, GetParam()));
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-GetParam()));
  EXPECT_GT(ranked.front().confidence, 0.5);
}

INSTANTIATE_TEST_SUITE_P(English, UnderRulesTest, testing::Range(1, 256, 17));

// The pieces a stream arrives in must not change anything: pairs and triples, and
// cribs, straddle the cuts.
class PiecesTest : public testing::TestWithParam<std::size_t> {
 protected:
  static std::string Text(std::size_t bytes) {
    const std::string sentence = "Cannot read the file: the disk is full. Die Datei ist leer. ";
    std::string text;
    while (text.size() < bytes) {
      text += sentence;
    }
    text.resize(bytes);
    return Shifted(text, 77);
  }

  static std::vector<Candidate> RankInPieces(std::string_view text, std::size_t piece,
                                             CribSearch* crib = nullptr) {
    ShiftGuess guess;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      guess.Add(text.substr(at, piece));
      if (crib != nullptr) {
        crib->Add(text.substr(at, piece));
      }
    }
    return guess.Rank(crib);
  }
};

TEST_P(PiecesTest, RankAsTheWholeText) {
  // Short enough for triples, long enough for pairs, and long enough to be sampled.
  for (const std::size_t size : {300, 5000, 5'000'000}) {
    const std::string text = Text(size);
    const std::vector<Candidate> whole = RankWhole(text);
    const std::vector<Candidate> pieces = RankInPieces(text, GetParam());
    ASSERT_EQ(pieces.size(), whole.size());
    EXPECT_EQ(pieces.front().shift, -77) << size << " bytes";
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(pieces[i].shift, whole[i].shift) << size << " bytes, candidate " << i;
      EXPECT_DOUBLE_EQ(pieces[i].confidence, whole[i].confidence);
    }
  }
}

TEST_P(PiecesTest, FindTheCribAcrossTheCuts) {
  const std::string text = Text(5000);
  CribSearch crib("disk is full");
  const std::vector<Candidate> ranked = RankInPieces(text, GetParam(), &crib);
  ASSERT_EQ(ranked.size(), 1U);
  EXPECT_EQ(ranked.front().shift, -77);
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, PiecesTest, testing::Values(1, 2, 7, 4096, 65536));

TEST(ShiftGuessTest, NamesEachDifferentTextOnceWithTheSweepsLabels) {
  const std::vector<Candidate> ranked = RankWhole("some text");
  std::set<int> labels;
  for (const Candidate& candidate : ranked) {
    labels.insert(candidate.shift);
  }
  EXPECT_EQ(ranked.size(), 256U);
  EXPECT_EQ(labels.size(), 256U);
  EXPECT_EQ(*labels.begin(), -127);
  EXPECT_EQ(*labels.rbegin(), 128);
}

TEST(ShiftGuessTest, EmptyTextHasTheOneCandidateZero) {
  const std::vector<Candidate> ranked = ShiftGuess().Rank();
  ASSERT_EQ(ranked.size(), 1U);
  EXPECT_EQ(ranked.front().shift, 0);
  EXPECT_EQ(ranked.front().confidence, 0.0);
  CribSearch crib("a");
  EXPECT_TRUE(ShiftGuess().Rank(&crib).empty());
}

// A file of line ends alone loads as an empty text, but the crib is searched in the
// bytes as they were.
TEST(ShiftGuessTest, EmptyTextHasTheShiftsUnderWhichTheCribWasFound) {
  CribSearch crib("  ");
  crib.Add("\n\n\n");
  const std::vector<Candidate> ranked = ShiftGuess().Rank(&crib);
  ASSERT_EQ(ranked.size(), 1U);
  EXPECT_EQ(ranked.front().shift, ' ' - '\n');
}

// The calibration lifts a first figure above the models' own, as it does that of a word
// in capitals, and takes the room for it from the others.
TEST(ShiftGuessTest, ConfidencesAddUpToAtMostOne) {
  for (const std::string& text :
       {std::string("plain words here"), Shifted("plain words", 9), std::string("FILENAME")}) {
    double sum = 0;
    for (const Candidate& candidate : RankWhole(text)) {
      EXPECT_GE(candidate.confidence, 0.0);
      sum += candidate.confidence;
    }
    EXPECT_LE(sum, 1.0 + 1e-9);
  }
}

TEST(ShiftGuessTest, RandomBytesGiveNoConfidentCandidate) {
  std::mt19937 random(7);
  for (const std::size_t size : {64, 4096, 100'000}) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random());
    }
    EXPECT_LT(RankWhole(bytes).front().confidence, 0.5) << size << " bytes";
  }
}

// Four random bytes now and then read as a word under some shift, and then get a
// figure, but a first candidate that is never right must not be given much on
// average: the prior shares the chance of a language among the shifts.
TEST(ShiftGuessTest, ShortRandomBytesGetSmallFiguresOnAverage) {
  std::mt19937 random(7);
  constexpr int kTexts = 1000;
  double sum = 0;
  for (int i = 0; i < kTexts; ++i) {
    std::string bytes(4, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random());
    }
    sum += RankWhole(bytes).front().confidence;
  }
  EXPECT_LT(sum / kTexts, 0.1);
}

// Texts without a language in them: no shift makes one of them read, and no figure
// says one does.
struct NoTextCase {
  const char* name;
  std::string text;
};

void PrintTo(const NoTextCase& c, std::ostream* out) { *out << c.name; }

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random());
  }
  return bytes;
}

// The start of a program as Linux keeps it: a header and a table of entries whose
// fields are mostly NULs, which one shift turns into spaces, then its code.
std::string ProgramStart() {
  std::string bytes = {'\x7f', 'E', 'L', 'F', 2, 1, 1};
  bytes.resize(64, '\0');
  bytes[16] = 3;
  bytes[18] = 0x3e;
  bytes[32] = 0x40;
  bytes[56] = 13;
  for (int entry = 0; entry < 13; ++entry) {
    std::string fields(56, '\0');
    fields[0] = static_cast<char>(entry % 7 + 1);
    fields[4] = static_cast<char>(4 + entry % 3);
    fields[9] = fields[17] = fields[25] = static_cast<char>(entry * 16);
    fields[10] = fields[18] = static_cast<char>(entry * 3);
    fields[33] = static_cast<char>(entry * 7 + 5);
    bytes += fields;
  }
  return bytes + RandomBytes(64 * 1024);
}

// A table of a program's entries: small numbers in fields of NULs, and now and then a
// name. Under the shift that makes its NULs spaces, it reads as UTF-8.
std::string ProgramTable() {
  std::string bytes;
  for (int entry = 0; entry < 1500; ++entry) {
    std::string fields(16, '\0');
    fields[0] = static_cast<char>(entry % 200 + 1);
    fields[4] = static_cast<char>(entry * 7 % 256);
    fields[12] = 0x40;
    fields[13] = static_cast<char>(entry % 3);
    bytes += fields;
    if (entry % 10 == 0) {
      bytes += "name_" + std::to_string(entry) + '\0';
    }
  }
  return bytes;
}

std::string Repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

class NoTextTest : public testing::TestWithParam<NoTextCase> {};

TEST_P(NoTextTest, GetsNoFigureAbove10Percent) {
  ShiftGuess guess;
  const std::string& text = GetParam().text;
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    guess.Add(std::string_view(text).substr(at, 65536));
  }
  for (const Candidate& candidate : guess.Rank()) {
    EXPECT_LE(candidate.confidence, 0.10) << "shift " << candidate.shift;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoTextTest,
    testing::Values(NoTextCase{"empty", ""}, NoTextCase{"NULs", std::string(1000, '\0')},
                    NoTextCase{"spaces", std::string(1000, ' ')},
                    NoTextCase{"a short run of NULs", std::string(100, '\0')},
                    NoTextCase{"a short run of spaces", std::string(20, ' ')},
                    NoTextCase{"a short run of one letter", std::string(12, 'Z')},
                    NoTextCase{"two bytes alternating, short", Repeated("ab", 32)},
                    NoTextCase{"one letter", std::string(600, 'e')},
                    NoTextCase{"one letter, long", std::string(5000, 'e')},
                    NoTextCase{"two bytes alternating", Repeated("ab", 500)},
                    NoTextCase{"two bytes alternating, long", Repeated("ab", 5000)},
                    NoTextCase{"random bytes", RandomBytes(1000)},
                    NoTextCase{"random bytes, long", RandomBytes(100'000)},
                    NoTextCase{"a program", ProgramStart()},
                    NoTextCase{"a program's table", ProgramTable()},
                    NoTextCase{"many mebibytes of NULs", std::string(20 << 20, '\0')}),
    [](const testing::TestParamInfo<NoTextCase>& test) {
      std::string name = test.param.name;
      for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

// A word in capitals, shifted by 32, is the same word in small letters: both shifts
// read, and the figures are split between them, neither at 90% or more.
class CapitalsTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CapitalsTest, SplitTheFiguresBetweenTheCases) {
  const auto& [word, shift] = GetParam();
  const std::vector<Candidate> ranked = RankWhole(Shifted(word, shift));
  ASSERT_GE(ranked.size(), 2U);
  const int apart = ShiftLabel(ranked[0].shift - ranked[1].shift);
  EXPECT_TRUE(apart == 32 || apart == -32) << ranked[0].shift << " and " << ranked[1].shift;
  EXPECT_TRUE(ranked[0].shift == ShiftLabel(-shift) || ranked[1].shift == ShiftLabel(-shift));
  EXPECT_LT(ranked[0].confidence, 0.895);
  EXPECT_GT(ranked[0].confidence + ranked[1].confidence, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Words, CapitalsTest,
                         testing::Combine(testing::Values("PATTERNS", "FILENAME", "CONFIGURATION",
                                                          "patterns", "information", "HELLO",
                                                          "hello", "LE-ACCES", "TABLE/AC",
                                                          "NRECOGNI", "BIBLIOTH"),
                                          testing::Values(0, 5, 100)));

// Russian letters in UTF-8 are Greek ones two lower, and four of them can read as
// Greek about as well as they read as Russian; they read as Ukrainian and Bulgarian
// too, and the chance of all three together is what makes them Cyrillic.
class CyrillicOrGreekTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CyrillicOrGreekTest, ReadAsCyrillic) {
  const auto& [word, shift] = GetParam();
  EXPECT_EQ(RankWhole(Shifted(word, shift)).front().shift, ShiftLabel(-shift));
}

INSTANTIATE_TEST_SUITE_P(Russian, CyrillicOrGreekTest,
                         testing::Combine(testing::Values("ходн", "езул", "лног"),
                                          testing::Values(9, 100)));

// Letters alone, in small letters, that the models read better in capitals, as they
// learnt capitals from names such as PATTERN: small letters come first all the same,
// as they are the likelier by far.
class LettersAloneTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(LettersAloneTest, ComeFirstInSmallLetters) {
  const auto& [word, shift] = GetParam();
  const Candidate first = RankWhole(Shifted(word, shift)).front();
  EXPECT_EQ(first.shift, ShiftLabel(-shift));
  EXPECT_LT(first.confidence, 0.895);
}

INSTANTIATE_TEST_SUITE_P(Words, LettersAloneTest,
                         testing::Combine(testing::Values("bpattern", "escaping", "ebugging"),
                                          testing::Values(5, 100)));

// Capitals whose spaces became line ends, which loading took out, are letters alone,
// but a lost space reads far better than the '@' 32 above it: they stay capitals.
TEST(LettersAloneTest, InCapitalsStayCapitalsWhereTheirSpacesWereLost) {
  const int shift = '\n' - ' ';
  for (const char* text : {"HE LOCATION OF THE FIRST DEFINIT", "EMENT DES TEXTZIELS IST NICHT"}) {
    EXPECT_EQ(RankWhole(Loaded(Shifted(text, shift))).front().shift, ShiftLabel(-shift)) << text;
  }
}

// A word in capitals with a letter that loading took out reads as its small letters
// do, with the letter put back small.
class CapitalsLostLetterTest : public testing::TestWithParam<std::tuple<const char*, char>> {};

TEST_P(CapitalsLostLetterTest, SplitTheFiguresBetweenTheCases) {
  const auto& [word, lost] = GetParam();
  const int shift = '\n' - lost;
  const std::vector<Candidate> ranked = RankWhole(Loaded(Shifted(word, shift)));
  ASSERT_GE(ranked.size(), 2U);
  EXPECT_TRUE(ranked[0].shift == ShiftLabel(-shift) || ranked[1].shift == ShiftLabel(-shift));
  EXPECT_LT(ranked[0].confidence, 0.895);
}

INSTANTIATE_TEST_SUITE_P(Words, CapitalsLostLetterTest,
                         testing::Values(std::make_tuple("LIZIEREN", 'Z'),
                                         std::make_tuple("TEIERSTELLUNGSKO", 'E'),
                                         std::make_tuple("CONFIGURATION", 'O')));

// A text in capitals with letters beyond ASCII reads as UTF-8 in small letters, not as
// a code page's letters, which the models see as seldom in capitals.
class CapitalsBeyondAsciiTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CapitalsBeyondAsciiTest, ReadAsUtf8) {
  const auto& [text, shift] = GetParam();
  const std::vector<Candidate> ranked = RankWhole(Shifted(text, shift));
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_STREQ(ranked.front().encoding->name, "UTF-8");
}

INSTANTIATE_TEST_SUITE_P(
    French, CapitalsBeyondAsciiTest,
    testing::Combine(testing::Values("FICHIER INTROUVABLE, VÉRIFIEZ LE CHEMIN",
                                     "IMPOSSIBLE D'OUVRIR LE FICHIER, RÉESSAYEZ"),
                     testing::Values(0, 7, -100)));

// Capitals with signs or digits among them read far worse to the models than their
// letters do, and under another shift the signs become letters: "E LIBPQ-" is
// "hColestP" 35 higher. The figures are shared, and a wrong first candidate is never
// printed at 90% or more.
class CapitalsAmongSignsTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CapitalsAmongSignsTest, AreNeverWrongAt90Percent) {
  const auto& [text, shift] = GetParam();
  const Candidate first = RankWhole(Shifted(text, shift)).front();
  if (first.shift != ShiftLabel(-shift)) {
    EXPECT_LT(first.confidence, 0.895) << "read under " << first.shift;
  }
}

INSTANTIATE_TEST_SUITE_P(Words, CapitalsAmongSignsTest,
                         testing::Combine(testing::Values("IAN/SOUR", "E LIBPQ-", "MOVPRFX'",
                                                          "[,KEYWOR", "OP.DBUS."),
                                          testing::Values(7, 100)));

// A code page's reading is kept for the bytes above 0x7f that the whole text holds, not
// only its most telling stretch: German whose only such bytes are Ä and Ö (0xC4, 0xD6 in
// ISO-8859-1), far from its start, shifted by 104, which carries them into other 64s.
TEST(WholeTextTest, KeepsTheReadingsThatItsHeadDoesNotShow) {
  const std::string german =
      "Bitte lesen Sie die Anleitung, bevor Sie das Geraet benutzen: \xd6l auf \xc4pfeln";
  const Candidate first = RankWhole(Shifted(german, 104)).front();
  EXPECT_EQ(first.shift, ShiftLabel(-104));
  EXPECT_STREQ(first.encoding->name, "ISO-8859-1");
}

// A text in capitals in a code page reads as its small letters do, as in UTF-8, and
// not as the same small letters 32 away with '@' for each space.
class CapitalsInACodePageTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(CapitalsInACodePageTest, ReadInTheirOwnCase) {
  const auto& [text, shift] = GetParam();
  const Candidate first = RankWhole(Shifted(text, shift)).front();
  EXPECT_EQ(first.shift, ShiftLabel(-shift));
  EXPECT_STREQ(first.encoding->name, "windows-1251");
}

INSTANTIATE_TEST_SUITE_P(
    Bulgarian, CapitalsInACodePageTest,
    testing::Combine(
        // "ПРИЛОЖЕНИЕ ДЕЙСТВИЕ [ПАРАМЕТЪР]"
        testing::Values("\xcf\xd0\xc8\xcb\xce\xc6\xc5\xcd\xc8\xc5 \xc4\xc5\xc9\xd1\xd2\xc2\xc8\xc5 "
                        "[\xcf\xc0\xd0\xc0\xcc\xc5\xd2\xda\xd0]"),
        testing::Values(7, 100)));

// A text whose other case reads as nothing is not split: a word that begins with a
// capital (")NFORMATION" 32 lower), capitals between spaces, which become '@' 32
// higher, and small letters about a line end, which becomes a stray byte 32 lower.
TEST(CapitalsTest, NotSplitWhereTheOtherCaseDoesNotRead) {
  for (const char* text : {"Information", "No such file", "NO SUCH FILE", "strekt\nontbreken"}) {
    EXPECT_GT(RankWhole(text).front().confidence, 0.9) << text;
  }
}

// Under the shifts that turn a UTF-8 lead byte into an LF, loading takes every such
// lead out of the text; it reads as well as under any other shift.
class LostLeadTest : public testing::TestWithParam<std::tuple<Sample, int, int>> {};

TEST_P(LostLeadTest, RanksTheShiftRight) {
  const auto& [sample, shift, times] = GetParam();
  const std::vector<Candidate> ranked =
      RankWhole(Loaded(Shifted(Repeated(std::string(sample.text) + " ", times), shift)));
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_GT(ranked.front().confidence, 0.9);
}

constexpr Sample kCyrillic[] = {
    {"Ukrainian", "Не вдалося відкрити файл для запису."},
    {"Ukrainian", "Привіт, як справи?"},
    {"Russian", "Не удалось открыть файл для записи."},
    {"Russian", "Файл не найден"},
};

// Once short enough for triples, once long enough for pairs.
INSTANTIATE_TEST_SUITE_P(Cyrillic, LostLeadTest,
                         testing::Combine(testing::ValuesIn(kCyrillic),
                                          testing::Values('\n' - 0xd0, '\n' - 0xd1),
                                          testing::Values(1, 40)));

// Under the shift that turns a letter, the space or a byte of a UTF-8 letter into an
// LF, loading takes each of them out of the text; put back, the text reads as well as
// under any other shift. Without its spaces a text may also read in capitals 32 lower
// (".EVEREVERAGAIN"), which holds its figure below 90%, but not far below.
class LostLetterTest : public testing::TestWithParam<std::tuple<const char*, char>> {};

TEST_P(LostLetterTest, RanksTheShiftRight) {
  const auto& [text, lost] = GetParam();
  const int shift = '\n' - lost;
  const std::vector<Candidate> ranked = RankWhole(Loaded(Shifted(text, shift)));
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_GT(ranked.front().confidence, 0.85);
}

INSTANTIATE_TEST_SUITE_P(English, LostLetterTest,
                         testing::Combine(testing::Values("Green trees everywhere",
                                                          "Eleven sheep were here",
                                                          "Never ever again"),
                                          testing::Values(' ', 'e')));

INSTANTIATE_TEST_SUITE_P(CyrillicAndGreek, LostLetterTest,
                         testing::Values(std::make_tuple("ПОЛЬЗОВАТЕЛЬ", '\x9e'),  // О
                                         std::make_tuple("ОСТЬ НОС", '\xd0'),
                                         std::make_tuple("Файл не найден, проверьте путь",
                                                         '\xbe'),                             // о
                                         std::make_tuple("Το αρχείο δεν βρέθηκε", '\xb5'),    // ε
                                         std::make_tuple("Το αρχείο δεν βρέθηκε", '\xbf')));  // ο

// The byte that Georgian letters share stands after their lead byte; a Greek text in
// windows-1253 whose spaces were lost reads worse at a glance than ASCII garbage.
INSTANTIATE_TEST_SUITE_P(
    GeorgianAndAGreekCodePage, LostLetterTest,
    testing::Values(std::make_tuple("ფაილი ვერ მოიძებნა", '\x83'),
                    std::make_tuple("\xe9\xf3\xf4\xde\xf2 \xf0\xf1\xef\xf3\xdd\xf6\xe5\xf1\xe5 "
                                    "\xdd\xeb\xe5\xe3\xf7\xef \xf4\xe1\xf5\xf4\xfc\xf4\xe7\xf4\xe1",
                                    ' ')));

// Chinese and Korean in UTF-16, in either byte order, with a byte-order mark and
// without, read as any other text: their readings come through the pruning and first,
// also where the shift made one of their bytes an LF, which loading took out.
struct Utf16Case {
  const char* name;
  std::u16string text;
  bool littleEndian;
  bool byteOrderMark;
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class Utf16ScriptTest : public testing::TestWithParam<std::tuple<Utf16Case, int>> {};

TEST_P(Utf16ScriptTest, RanksTheShiftThatUndoesTheirsFirst) {
  const auto& [c, shift] = GetParam();
  std::string bytes = c.byteOrderMark ? (c.littleEndian ? "\xff\xfe" : "\xfe\xff") : "";
  for (const char16_t unit : c.text) {
    const auto low = static_cast<char>(unit & 0xff);
    const auto high = static_cast<char>(unit >> 8);
    bytes += c.littleEndian ? low : high;
    bytes += c.littleEndian ? high : low;
  }
  const std::string loaded = Loaded(Shifted(bytes, shift));
  ShiftGuess guess;
  guess.Add(loaded);
  const int right = (256 - shift) & 0xff;
  const EncodingKind kind = c.littleEndian ? EncodingKind::kUtf16Le : EncodingKind::kUtf16Be;
  const std::vector<std::pair<int, const Encoding*>> scored = guess.ReadingsScored();
  EXPECT_TRUE(std::any_of(scored.begin(), scored.end(), [&](const auto& reading) {
    return reading.first == right && reading.second->kind == kind;
  }));
  const std::vector<Candidate> ranked = guess.Rank();
  ASSERT_FALSE(ranked.empty());
  EXPECT_EQ(ranked.front().shift, ShiftLabel(-shift));
  EXPECT_EQ(ranked.front().encoding->kind, kind);
}

const Utf16Case kUtf16Cases[] = {
    {"Chinese, little-endian", u"无法打开文件，请检查路径是否正确。", true, false},
    {"Chinese, big-endian, with its mark", u"无法打开文件，请检查路径是否正确。", false, true},
    {"Chinese, little-endian, with its mark", u"磁碟空間不足，無法儲存檔案。", true, true},
    // Under 165 the first character loses its high byte, 0x65, and the units after it
    // are out of step until the reading finds its step again.
    {"Chinese, little-endian, longer",
     u"无法打开文件，请检查路径是否正确。磁碟空間不足，無法儲存檔案。", true, false},
    {"Korean, big-endian", u"파일을 열 수 없습니다. 경로를 확인하십시오.", false, false},
    {"Korean, little-endian, with its mark", u"파일을 열 수 없습니다. 경로를 확인하십시오.", true,
     true},
};

// 0, 13, and shifts that turn a byte of some texts into an LF, which loading drops:
// 0x20 of Korean's spaces (234), 0x65 and 0x78 of two Chinese characters (165, 146).
// (Where Korean loses the 0x00 of its spaces, a syllable's byte and 0x00 make another
// syllable as well as the two bytes of the space do, and the reading still takes the
// syllable.)
INSTANTIATE_TEST_SUITE_P(ChineseAndKorean, Utf16ScriptTest,
                         testing::Combine(testing::ValuesIn(kUtf16Cases),
                                          testing::Values(0, 13, 234, 165, 146)));

// Russian in UTF-16 under the shift that takes out 0x04, the high byte of every letter.
const Utf16Case kCyrillicCases[] = {
    {"Russian, little-endian", u"Не удалось открыть файл для записи.", true, false},
    {"Russian, big-endian, after Latin", u"%s: не удалось открыть файл.", false, false},
    // Short ones, whose reading without the lost bytes would be sifted out at once.
    {"a question, little-endian", u"Сохранить изменения?", true, false},
    {"a question, big-endian", u"Сохранить изменения?", false, false},
    {"a heading, big-endian", u"Выход из программы", false, false},
};

INSTANTIATE_TEST_SUITE_P(CyrillicThatLostItsHighByte, Utf16ScriptTest,
                         testing::Combine(testing::ValuesIn(kCyrillicCases), testing::Values(6)));

// A reader without a crib stops once a mebibyte of text settles the ranking at 100%;
// text that reads as no language never settles it.
TEST(SettledTest, AfterAMebibyteThatGivesTheFirstCandidate100Percent) {
  const std::string sentence = Shifted("The disk is full, and the file could not be saved. ", 9);
  ShiftGuess prose;
  std::size_t added = 0;
  while (added < (std::size_t{1} << 20) - sentence.size()) {
    prose.Add(sentence);
    added += sentence.size();
    ASSERT_FALSE(prose.Settled()) << added << " bytes";
  }
  prose.Add(sentence);
  prose.Add(sentence);
  EXPECT_TRUE(prose.Settled());
  EXPECT_EQ(prose.Rank().front().shift, -9);

  ShiftGuess noise;
  const std::string bytes = RandomBytes(std::size_t{2} << 20);
  for (std::size_t at = 0; at < bytes.size(); at += 65536) {
    noise.Add(std::string_view(bytes).substr(at, 65536));
    EXPECT_FALSE(noise.Settled());
  }
}

struct LabelCase {
  int shift;
  int label;
};

class ShiftLabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(ShiftLabelTest, IsTheSweepsSectionLabel) {
  EXPECT_EQ(ShiftLabel(GetParam().shift), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShiftLabelTest,
                         testing::Values(LabelCase{0, 0}, LabelCase{127, 127}, LabelCase{128, 128},
                                         LabelCase{-128, 128}, LabelCase{129, -127},
                                         LabelCase{255, -1}, LabelCase{256, 0}, LabelCase{-1, -1},
                                         LabelCase{-300, -44}));

}  // namespace

// The tables hold chances: what they give each byte on its own, and each byte after a
// byte, adds up to one, as near as costs kept to a tenth of a nat allow; and the
// triple table always has a free slot, where a look-up of a triple it does not list
// ends.
namespace tables {

double Chance(int cost) { return std::exp(-cost / kCostScale); }

int PairCost(const LanguageModel& model, std::size_t first, std::size_t second) {
  const std::size_t row = model.rowOf[first];
  if (row != 255) {
    return model.pairRows[row * 256 + second];
  }
  return model.pairUnseen[first] + model.bytes[second];
}

class LanguageTablesTest : public testing::TestWithParam<std::size_t> {};

TEST_P(LanguageTablesTest, GiveChancesThatAddUpToOne) {
  const LanguageModel& model = kModels[GetParam()];
  double bytes = 0;
  for (const std::uint8_t cost : model.bytes) {
    bytes += Chance(cost);
  }
  EXPECT_NEAR(bytes, 1, 0.05);
  for (std::size_t first = 0; first < 256; ++first) {
    double after = 0;
    for (std::size_t second = 0; second < 256; ++second) {
      after += Chance(PairCost(model, first, second));
    }
    EXPECT_NEAR(after, 1, 0.05) << "after " << first;
  }
  ASSERT_EQ(model.pairRows.size() % 256, 0U);
  for (const std::uint8_t row : model.rowOf) {
    EXPECT_TRUE(row == 255 || row < model.pairRows.size() / 256);
  }
}

TEST_P(LanguageTablesTest, KeepAFreeSlotInTheTripleTable) {
  const LanguageModel& model = kModels[GetParam()];
  ASSERT_EQ(model.tripleChecks.size(), model.tripleCosts.size());
  EXPECT_NE(std::count(model.tripleChecks.begin(), model.tripleChecks.end(), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(EachModel, LanguageTablesTest, testing::Range<std::size_t>(0, kModelCount),
                         [](const testing::TestParamInfo<std::size_t>& model) {
                           std::string name = kModels[model.param].name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) {
                                 return std::isalnum(static_cast<unsigned char>(c)) == 0;
                               },
                               '_');
                           return name;
                         });

// The pooled table gives each byte and each pair the best any model gives it, so that
// no script reads worse in it than in its own model.
TEST(PooledTableTest, CostsNoMoreThanAnyModel) {
  for (std::size_t i = 0; i < kModelCount; ++i) {
    const LanguageModel& model = kModels[i];
    for (std::size_t first = 0; first < 256; ++first) {
      ASSERT_LE(kPooledBytes[first], model.bytes[first] + 1) << model.name << " " << first;
      for (std::size_t second = 0; second < 256; ++second) {
        ASSERT_LE(kPooledPairs[first << 8 | second], PairCost(model, first, second) + 1)
            << model.name << " after " << first << ": " << second;
      }
    }
  }
}

}  // namespace tables
