// The working text box through which the engine copies text. The export's
// variant (DurnoBoxExp) keeps one formatting sample of every distinct run
// value of the layout in two text boxes of the document, tagged with the
// story numbers -1 and -2, and gives each run value the number of its sample;
// the import's variant (DurnoBoxImp) finds those boxes again and copies a
// sample, with all its host formatting, to a position of another box. The
// base holds the box that keeps the samples and the units per sample.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "XTension/RefObject.h"
#include "xtapi/text.h"

class Mapper;
struct SampleRun;

class DurnoBox : public CantCopy {
 public:
  // One formatting sample: where its character stands, and what the run it
  // was taken from looked like.
  struct Probe {
    std::int32_t box = 0;
    std::int32_t position = 0;
    std::int32_t length = 0;  // 1, or 2 for a character of two units
    xtapi::XTCharAttrRec attributes{};
    std::uint16_t runValue = 0;
    std::int32_t number = -1;
    bool found = false;  // the run held an ordinary character

    // Copies the sample's characters with their formatting to `position` of
    // `box`; the sample's length, 0 on any failure.
    static std::int32_t CopyTo(const Probe& sample, std::int32_t box, std::int32_t position);
  };

  // The export's working boxes, made in the current document; null (nothing
  // else reported) when they cannot be made.
  static std::unique_ptr<DurnoBox> Install(Mapper& mapper);
  // The import's, over the working boxes the project holds; null only when
  // its construction fails.
  static std::unique_ptr<DurnoBox> InstallImport(Mapper& mapper);

  virtual ~DurnoBox() = default;
  // The sample number of a run value; -1 when it has none.
  virtual std::int32_t PrivateId(std::int16_t /*runValue*/) { return -1; }
  // Copies sample `privateNumber` to a position of a box; the number of
  // characters copied, -1 when there are no samples to copy.
  virtual std::int32_t CopyProbe(std::int32_t /*privateNumber*/, std::int32_t /*box*/, std::int32_t /*position*/) {
    return -1;
  }
  // The host formatting of sample `privateNumber` (all of it, also what the
  // container cannot name), read once and kept by the box; null when there
  // is no such sample.
  virtual const xtapi::XTCharAttrRec* SampleAttributes(std::int32_t /*privateNumber*/) { return nullptr; }

  std::int32_t Box() const { return mBox; }
  std::int32_t UnitsPerSample() const { return mUnitsPerSample; }

 protected:
  DurnoBox() = default;

  std::int32_t mBox = 0;
  std::int32_t mUnitsPerSample = 1;
};

// The export's working boxes: box -1 keeps the samples as first copied, one
// slot of two units per run value in first-seen order; box -2, the one the
// import reads, keeps one slot per sample number after the samples were
// given the paragraph style "Normal" and their character attributes again,
// so that run values whose samples then look alike share one number.
class DurnoBoxExp : public DurnoBox {
 public:
  explicit DurnoBoxExp(Mapper& mapper);
  std::int32_t PrivateId(std::int16_t runValue) override;

  std::int32_t FirstBox() const { return mFirstBox; }
  std::int32_t SampleCount() const { return static_cast<std::int32_t>(mQueue.size()); }

 private:
  void CollectSamples();
  // The sample of a run of the story in `box` (`text` its text reference):
  // its first ordinary character, else its first.
  void TakeProbe(std::int32_t box, std::uint32_t text, const SampleRun& run);
  void FillFirstBox();
  void CopyToSecondBox();
  void ResetSecondBox();
  void NumberSamples();
  void SetProgress(std::uint32_t value) const;

  Mapper& mMapper;
  std::map<std::int16_t, Probe> mSampleOfRun;
  std::int32_t mFirstBox = 0;
  std::int32_t mSecondBox = 0;
  std::int32_t mSecondUnits = 2;
  // Run values in first-seen order, with their samples.
  std::vector<std::uint16_t> mQueue;
  std::map<std::uint16_t, Probe> mProbes;
};

// The import's working box: box -2 with two units per sample, else box -1
// with one; no samples at all when the project has neither.
class DurnoBoxImp : public DurnoBox {
 public:
  explicit DurnoBoxImp(Mapper& mapper);
  std::int32_t CopyProbe(std::int32_t privateNumber, std::int32_t box, std::int32_t position) override;
  const xtapi::XTCharAttrRec* SampleAttributes(std::int32_t privateNumber) override;

  std::int32_t SampleCount() const { return static_cast<std::int32_t>(mSamples.size()); }

 private:
  // Reads the formatting of every sample, once.
  void ReadAttributes();

  std::vector<Probe> mSamples;
  // The formatting of each sample, read when first asked for.
  bool mAttributesRead = false;
  std::vector<std::optional<xtapi::XTCharAttrRec>> mAttributes;
};
