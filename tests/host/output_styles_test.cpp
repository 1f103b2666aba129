// Output styles: the host's own, look-up by name, adding, and reading
// output-style files, well-formed or not.
#include <gtest/gtest.h>

#include "model/OutputStyles.h"
#include "xtapi/output.h"

namespace {

using namespace xthost::model;

// Two styles in the form the plug-in writes them (shortened).
constexpr const char* kTwoStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\r\n"
    "<OutputStyles><OutputStyle DefaultStyle=\"false\" Deleteable=\"true\" Editable=\"true\" Name=\"Durno Medium\" "
    "OutputMedia=\"XPDF\"><OutputSettings XTid=\"XPDF\"><DocInfo IncludeMetaData=\"true\" Keywords=\"\" "
    "Title=\"Durno Output - normal resolution\"/></OutputSettings><OutputSettings XTid=\"XCLR\"><ResourcePool>"
    "<ColorSpaceConversionParams ID=\"CSCP_2\" ProfileColorSpace=\"RGB \"><FileSpec "
    "URL=\"file:///C:/Profiles/QuarkGenericRGB.icc\"/></ColorSpaceConversionParams></ResourcePool>"
    "</OutputSettings></OutputStyle>"
    "<OutputStyle Name=\"Caf&#233; &amp; Co\" OutputMedia=\"XPDF\" DefaultStyle=\"true\"/></OutputStyles>\r\n";

// The first style keeps its whole element text, child settings included, from its opening tag to
// its closing tag. The second is self-closing and has no Deleteable attribute, yet it reads as
// deletable. Its name decodes a character reference and an entity to "Café & Co".
TEST(OutputStyles, ReadsEveryStyleOfAFile) {
  std::string error;
  const auto styles = ReadOutputStyleText(kTwoStyles, error);
  ASSERT_TRUE(styles) << error;
  ASSERT_EQ(styles->size(), 2u);
  EXPECT_EQ((*styles)[0].name, u"Durno Medium");
  EXPECT_EQ((*styles)[0].medium, xtapi::kPdfMedium);
  EXPECT_FALSE((*styles)[0].isDefault);
  EXPECT_TRUE((*styles)[0].element.starts_with("<OutputStyle DefaultStyle="));
  EXPECT_TRUE((*styles)[0].element.ends_with("</OutputSettings></OutputStyle>"));
  EXPECT_EQ((*styles)[1].name, u"Caf\u00e9 & Co");
  EXPECT_TRUE((*styles)[1].isDefault);
  EXPECT_TRUE((*styles)[1].deletable);
}

// Each case must be refused and leave a non-empty reason. The cases cover the root, nesting and
// closing order, the form of attributes, unknown or zero references, content around the root and
// the size limit.
TEST(OutputStyles, DamagedFilesFailWithAReason) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another root", "<Styles/>"},
      {"unclosed", "<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\">"},
      {"crossed", "<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\"></OutputStyles></OutputStyle>"},
      {"no name", "<OutputStyles><OutputStyle OutputMedia=\"XPDF\"/></OutputStyles>"},
      {"short medium", "<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"PDF\"/></OutputStyles>"},
      {"bad flag", "<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\" Editable=\"yes\"/></OutputStyles>"},
      {"twice", "<OutputStyles><OutputStyle Name=\"a\" Name=\"b\" OutputMedia=\"XPDF\"/></OutputStyles>"},
      {"entity", "<OutputStyles><OutputStyle Name=\"&nope;\" OutputMedia=\"XPDF\"/></OutputStyles>"},
      {"character zero", "<OutputStyles><OutputStyle Name=\"&#0;\" OutputMedia=\"XPDF\"/></OutputStyles>"},
      {"unquoted", "<OutputStyles><OutputStyle Name=a OutputMedia=\"XPDF\"/></OutputStyles>"},
      {"text outside", "junk<OutputStyles/>"},
      {"two roots", "<OutputStyles/><OutputStyles/>"},
      {"foreign child", "<OutputStyles><Other/></OutputStyles>"},
      {"doctype", "<!DOCTYPE x><OutputStyles/>"},
      {"open comment", "<OutputStyles/><!-- "},
      {"deep", std::string("<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\">") +
                   [] {
                     // The "deep" case nests 100 levels of <a> inside one style, and the reader
                     // must refuse it.
                     std::string nested;
                     for (int i = 0; i < 100; ++i) nested += "<a>";
                     for (int i = 0; i < 100; ++i) nested += "</a>";
                     return nested;
                   }() +
                   "</OutputStyle></OutputStyles>"},
      {"too large", std::string(kMaxOutputStyleFile + 1, ' ')},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadOutputStyleText(c.text, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // An XML declaration, a comment and newlines around the root are accepted. A root with no styles
  // gives an empty list rather than a failure.
  std::string error;
  const auto none = ReadOutputStyleText("<?xml version=\"1.0\"?>\n<!-- none -->\n<OutputStyles/>\n", error);
  ASSERT_TRUE(none) << error;
  EXPECT_TRUE(none->empty());
}

// A style whose settings element carries `count` attributes with distinct
// names of `width` letters and empty values, and then `last`.
std::string ManyAttributes(int count, std::size_t width, const std::string& last) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text = "<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\"><OutputSettings";
  // Each name starts as `width` letters 'a' and gets i written in base 52 from its last letter
  // backwards. So i = 0 stays "aaa", i = 1 becomes "aab", and i = 53 = 1·52 + 1 becomes "abb".
  // Distinct i below 52^width give distinct names.
  for (int i = 0; i < count; ++i) {
    std::string name(width, 'a');
    for (std::size_t at = width, n = static_cast<std::size_t>(i); at-- > 0 && n > 0; n /= 52)
      name[at] = kLetters[n % 52];
    text += " " + name + "=\"\"";
  }
  // `last` becomes the final attribute of the settings tag, after all the generated ones.
  return text + " " + last + "/></OutputStyle></OutputStyles>";
}

TEST(OutputStyles, ATagOfManyAttributesReadsOnceAndRepeatsAreFound) {
  // Names are compared in one pass; a repeated one is named by its start.
  constexpr int kAttributes = 100000;
  std::string error;
  // Three letters give 52^3 = 140608 names, more than the 100000 attributes, and "Last" has four
  // letters. So this tag holds no repeat and reads as one style.
  const auto styles = ReadOutputStyleText(ManyAttributes(kAttributes, 3, "Last=\"2\""), error);
  ASSERT_TRUE(styles) << error;
  EXPECT_EQ(styles->size(), 1u);
  // "aab" is the name given to attribute 1, so the last attribute repeats it and the error names
  // it.
  EXPECT_FALSE(ReadOutputStyleText(ManyAttributes(kAttributes, 3, "aab=\"2\""), error));
  EXPECT_EQ(error, "attribute \"aab\" appears twice");

  const std::string longName(200000, 'N');
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {ManyAttributes(2, 300000, std::string(299999, 'a') + "b=\"2\""),
       "attribute \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" appears twice"},
      {"<OutputStyles><OutputStyle Name=\"a\" OutputMedia=\"XPDF\"><" + longName + ">",
       "\"<NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN...\" is not closed"},
      {"<OutputStyles></" + longName + ">", "\"</NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN...\" closes nothing"},
      {"<OutputStyles><OutputStyle " + longName + "/>",
       "attribute \"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN...\" has no value"},
      {"<OutputStyles><OutputStyle \x01\xFF=x/>", "attribute \"\\x01\\xFF\" is not quoted"},
  };
  // The same error string carries over from the calls above. Each refusal's message must therefore
  // replace whatever it held, for the equality to pass.
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadOutputStyleText(c.text, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(OutputStyles, DamagedBytesNeverCrashTheReader) {
  // Cuts and byte changes all through a file: every result is a list of
  // styles or an error (the sanitizers watch the reader).
  const std::string file = kTwoStyles;
  std::size_t refused = 0;
  // At each position the byte is replaced by each of seven bytes, and separately the file is cut
  // before it. Results are only counted, so the test asks for no crash and at least one refusal.
  for (std::size_t at = 0; at < file.size(); ++at) {
    for (const char byte : {'\0', '<', '>', '"', '&', '/', '\xFF'}) {
      std::string text = file;
      text[at] = byte;
      std::string error;
      if (!ReadOutputStyleText(text, error)) ++refused;
    }
    std::string error;
    if (!ReadOutputStyleText(file.substr(0, at), error)) ++refused;
  }
  EXPECT_GT(refused, 0u);
}

TEST(OutputStyles, DefaultLookUpAndAdding) {
  OutputStyles styles;
  // A new OutputStyles already holds a default PDF style. Id 0 means nothing was found, both for a
  // medium without a default and for a name not present.
  const std::uint32_t fallback = styles.DefaultOf(xtapi::kPdfMedium);
  ASSERT_NE(fallback, 0u);
  EXPECT_TRUE(styles.At(fallback)->isDefault);
  EXPECT_EQ(styles.DefaultOf(xtapi::FourCC("XPRN")), 0u);
  EXPECT_EQ(styles.Find(u"Durno Medium"), 0u);

  std::string error;
  const auto read = ReadOutputStyleText(kTwoStyles, error);
  ASSERT_TRUE(read) << error;
  // Add returns the new style's id, or 0 when a style of that name already exists.
  const std::uint32_t medium = styles.Add((*read)[0]);
  ASSERT_NE(medium, 0u);
  EXPECT_EQ(styles.Find(u"Durno Medium"), medium);
  EXPECT_EQ(styles.Add((*read)[0]), 0u);  // the name exists
  // An added style never takes over as the default.
  styles.Add((*read)[1]);
  EXPECT_EQ(styles.DefaultOf(xtapi::kPdfMedium), fallback);
  // Id 0 and an id never handed out both give no style.
  EXPECT_EQ(styles.At(0), nullptr);
  EXPECT_EQ(styles.At(99), nullptr);
}

}  // namespace
