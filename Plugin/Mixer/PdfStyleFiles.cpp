/*
 * Generates the XML of the plug-in's three PDF output styles, writes one to a file and imports it
 * into the host. kVariants holds what differs between High, Medium and Low, and StyleText splices
 * it into one fixed document. WritePdfStyle names the file after PdfOutputStyleName, writes it
 * through a replacing file and imports it under the "Durno " name that SelectPdfOutputStyle looks
 * for.
 */
#include "Mixer/PdfStyleFiles.h"

#include "Mixer/MessageGate.h"
#include "Mixer/PdfOutputStyles.h"
#include "Mixer/ProjectOps.h"
#include "XTension/ConversionSpec.h"
#include "platform/replacing_file.h"

namespace {

// What tells the three styles apart.
struct StyleVariant {
  const char* declarationEnd;  // High has no blank before "?>"
  const char* name;
  const char* title;
  const char* compression;       // of colour and grey-scale images
  const char* monoResolution;    // of monochrome images
  bool withProfile;              // a FileSpec naming the RGB profile
};

// Ordered as indexes 1-3, so kVariants[index - 1] is the variant of PdfOutputStyleName(index);
// only High leaves out the profile FileSpec.
constexpr StyleVariant kVariants[] = {
    {"?>", "Durno High", "Durno Output - better resolution", "20.000000", "9437184.000000", false},
    {" ?>", "Durno Medium", "Durno Output - normal resolution", "18.000000", "9437184.000000", true},
    {" ?>", "Durno Low", "Durno Output - lower resolution", "16.000000", "4718592.000000", true},
};

// The styles' document information names this project, not a person.
constexpr const char* kAuthor = "Durno translation exchange";
// The host's RGB profile, in its installation's profile folder.
constexpr const char* kProfileUrl =
    "file:///C:/Program%20Files/Host/Required%20Components/Profiles/QuarkGenericRGB.icc";

// Returns an image element's attributes through its closing "/>", so the caller writes only the
// element name before it; colour and grey-scale images differ in nothing else.
std::string ImageAttributes(const char* compression) {
  return std::string("AutomaticCompression=\"true\" CompressionAlgorithm=\"") + compression +
         "\" DownsampleResolution=\"1.000000\" DownsampleType=\"Bicubic Downsample to:\" "
         "ManualCompression=\"false\" ResolutionValue=\"4718592.000000\"/>";
}

std::string StyleText(const StyleVariant& v) {
  // Pieces are appended in document order, each element opened is closed before the end, and the
  // whole ends in CRLF; only the declaration end, name, title, compression, monochrome resolution
  // and profile vary.
  std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"";
  t += v.declarationEnd;
  t += "\r\n<OutputStyles><OutputStyle DefaultStyle=\"false\" Deleteable=\"true\" Editable=\"true\" Name=\"";
  t += v.name;
  t += "\" OutputMedia=\"XPDF\">";
  t += "<OutputSettings XTid=\"XABL\"><BleedSettings AsymmetricBottom=\"0.000000\" AsymmetricLeft=\"0.000000\" "
       "AsymmetricRight=\"0.000000\" AsymmetricTop=\"0.000000\" BleedType=\"Symmetric\" Clipping=\"true\" "
       "Symmetric=\"0.000000\"/></OutputSettings>";
  t += "<OutputSettings XTid=\"QFAT\"><FlatteningNewSettings IsIgnoreTransparency=\"0.000000\" "
       "TransObjectsInPDFResolution=\"300.000000\" UpSampleResolution=\"72.000000\" "
       "UpSampleRotationCheckState=\"0.000000\" UpSampleThreshold=\"54.000000\" uid_1364738609=\"72.000000\" "
       "uid_1364739633=\"144.000000\" uid_1397244977=\"72.000000\"/></OutputSettings>";
  t += "<OutputSettings XTid=\"QRJJ\"><JDFSettings ContactUID=\"-1\" JDFOutput=\"false\"/></OutputSettings>";
  t += "<OutputSettings XTid=\"QLY\"><LayersSetting CreateLayers=\"false\"/></OutputSettings>";
  t += "<OutputSettings XTid=\"XOPI\"><OPI Include=\"false\"><TIFF Include=\"true\" LowRes=\"false\"/>"
       "<EPS Include=\"true\"/></OPI></OutputSettings>";
  t += "<OutputSettings XTid=\"XPDF\"><ColorInfo InRipSeparation=\"0.000000\" SeparationMode=\"0.000000\"/>";
  t += std::string("<DocInfo Author=\"") + kAuthor + "\" IncludeMetaData=\"true\" Keywords=\"\" Subject=\"\" Title=\"" +
       v.title + "\"/>";
  t += "<HyperlinkInfo ExportIndexesAsHyperlinks=\"true\" ExportListsAsBookmarks=\"true\" "
       "ExportListsAsHyperlinks=\"true\" HyperDisplaySettingNum=\"0.000000\" HyperFrameSetting=\"false\" "
       "HyperHighlightSettingNum=\"0.000000\" HyperLinkColorID=\"1.000000\" HyperListName=\"\" "
       "HyperListNameCount=\"0.000000\" HyperStyleSetting=\"false\" HyperWidthSettingNum=\"0.000000\" "
       "IncludeHyperlinks=\"true\"/>";
  t += "<JobOptions ASCIIFormat=\"false\" CompressLineArtText=\"true\">";
  t += "<ColorImage " + ImageAttributes(v.compression);
  t += "<GrayScaleImage " + ImageAttributes(v.compression);
  t += std::string("<MonochromeImage AutomaticCompression=\"false\" CompressionAlgorithm=\"49.000000\" "
                   "DownsampleResolution=\"1.000000\" DownsampleType=\"Downsample to:\" ManualCompression=\"true\" "
                   "ResolutionValue=\"") +
       v.monoResolution + "\"/></JobOptions>";
  t += "<PDFInformation PDFCertification=\"-999.000000\" PDFVersion=\"1.000000\"/>";
  t += "<PageOptions EmbedThumbnails=\"0.000000\" ExportAsSeparateFiles=\"0.000000\" IncludeBlankPages=\"0.000000\" "
       "MonoThumbnail=\"0.000000\" Spreads=\"0.000000\"/>";
  t += "<RegistrationMarksInfo IncludeBleedMarks=\"false\" RegistrationLength=\"917504.000000\" "
       "RegistrationOffset=\"589824.000000\" RegistrationSetting=\"Off\" RegistrationWidth=\"16384.000000\"/>";
  t += "<FontDownload Default=\"1\"/></OutputSettings>";
  t += "<OutputSettings XTid=\"XCLR\"><ResourcePool><ColorantControl Class=\"Parameter\" ID=\"CC_2\" "
       "ProcessColorModel=\"DeviceRGB\" Status=\"Available\"/>";
  t += "<ColorSpaceConversionParams Class=\"Parameter\" ICCProfileUsage=\"UseSupplied\" ID=\"CSCP_2\" "
       "ProfileColorSpace=\"RGB \" ProfileDescName=\"Quark Generic RGB\" Status=\"Available\">";
  // Without the profile, the conversion parameters element stays present but empty.
  if (v.withProfile) t += std::string("<FileSpec ResourceUsage=\"FinalTargetDevice\" URL=\"") + kProfileUrl + "\"/>";
  t += "</ColorSpaceConversionParams>";
  t += "<OutputSetup ID=\"RGB composta\" IsDefault=\"true\" SimulateSeparations=\"false\">"
       "<ColorantControlRef rRef=\"CC_2\"/><ColorSpaceConversionParamsRef rRef=\"CSCP_2\"/></OutputSetup>";
  t += "</ResourcePool></OutputSettings></OutputStyle></OutputStyles>\r\n";
  return t;
}

}  // namespace

std::string PdfStyleText(std::int32_t index) {
  // Indexes outside 1-3 give the empty string; e.g. index 3 gives the Durno Low document.
  if (index < 1 || index > 3) return {};
  return StyleText(kVariants[index - 1]);
}

bool WritePdfStyle(std::int32_t index) {
  // Rejects indexes PdfOutputStyleName has no name for, before the temporary folder is looked up.
  if (!PdfOutputStyleName(index)) return false;
  std::string folder;
  GetTempFolder(folder);
  // With no temporary folder the user, or in a silent run the report log, is told and nothing is
  // written.
  if (folder.empty()) {
    ShowMessageBox(0, "Unable to detect temporary folder: ", folder, "", "");
    return false;
  }
  return WritePdfStyle(index, folder);
}

bool WritePdfStyle(std::int32_t index, const std::string& destination) {
  const char* const styleName = PdfOutputStyleName(index);
  if (!styleName || destination.empty()) return false;
  std::string folder = destination;
  const std::string fileName = std::string("DN_PdfStyle_") + styleName + ".xml";
  // A separator is added only when the folder does not already end in one; e.g. with "/" as
  // separator, folder "/tmp" and index 1 give "/tmp/DN_PdfStyle_High.xml".
  if (folder.back() != PathSeparator()[0]) folder += PathSeparator();
  const std::string path = folder + fileName;
  // Written beside the file and renamed over it: a link planted under the
  // file's name is replaced, never followed.
  xtplatform::ReplacingFile file(path);
  if (file.IsOpen()) file.Stream() << PdfStyleText(index);
  // A file that did not open and a failed commit get the same message, naming the file but not its
  // folder.
  if (!file.IsOpen() || !file.Commit()) {
    ShowMessageBox(0, "Error writing file: ", fileName, "", "");
    return false;
  }
  // True only when the import answers 0; a style the host already has under this name makes
  // ImportPdfOutputStyle answer kNoRecord, so this answers false without importing.
  return ImportPdfOutputStyle(path, std::string("Durno ") + styleName) == 0;
}
