#include "pseudo_text.h"

#include <algorithm>

namespace kvltool {

namespace {

// Look-alikes that every font the host draws with has (Latin-1 and the
// Latin extensions), one UTF-16 unit each.
constexpr char16_t kAccentedLower[26] = {u'\u00E1', u'\u0180', u'\u00E7', u'\u010F', u'\u00E9', u'\u0192', u'\u011D',
                                         u'\u0125', u'\u00ED', u'\u0135', u'\u0137', u'\u013A', u'\u1E3F', u'\u00F1',
                                         u'\u00F3', u'\u01A5', u'\u01EB', u'\u0155', u'\u0161', u'\u0163', u'\u00FA',
                                         u'\u1E7D', u'\u0175', u'\u1E8B', u'\u00FD', u'\u017E'};
constexpr char16_t kAccentedUpper[26] = {u'\u00C1', u'\u0181', u'\u00C7', u'\u010E', u'\u00C9', u'\u0191', u'\u011C',
                                         u'\u0124', u'\u00CD', u'\u0134', u'\u0136', u'\u0139', u'\u1E3E', u'\u00D1',
                                         u'\u00D3', u'\u01A4', u'\u01EA', u'\u0154', u'\u0160', u'\u0162', u'\u00DA',
                                         u'\u1E7C', u'\u0174', u'\u1E8A', u'\u00DD', u'\u017D'};

// What padding is made of: not a letter, so no turning changes it.
constexpr char16_t kFiller = u'~';

}  // namespace

char16_t Rot13(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(u'a' + (unit - u'a' + 13) % 26);
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(u'A' + (unit - u'A' + 13) % 26);
  return unit;
}

char16_t Accented(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return kAccentedLower[unit - u'a'];
  if (unit >= u'A' && unit <= u'Z') return kAccentedUpper[unit - u'A'];
  return unit;
}

PseudoText::PseudoText(const PseudoOptions& options, bool paragraphStart)
    : options_(options), wordPaddable_(paragraphStart) {}

char16_t PseudoText::Turned(char16_t unit) const { return options_.accents ? Accented(unit) : Rot13(unit); }

void PseudoText::Put(const std::uint16_t* units, std::size_t count, std::u16string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto unit = static_cast<char16_t>(units[i]);
    ++read_;
    if (unit == u' ') {
      // A word ends here: its padding follows it.
      if (inWord_) {
        out += word_;
        word_.clear();
        Pad(out, true, kFillerInside);
      }
      out.push_back(u' ');
      inWord_ = false;
      wordPaddable_ = true;
      continue;
    }
    inWord_ = true;
    word_.push_back(Turned(unit));
    if (word_.size() >= kLongestWord) {
      // Held no longer: it cannot be padded before.
      out += word_;
      word_.clear();
      wordPaddable_ = false;
    }
  }
}

void PseudoText::Finish(std::u16string& out) {
  // The last word may go on in the next text: padding only before it.
  if (inWord_ && wordPaddable_) Pad(out, false, kFillerAtEnd);
  out += word_;
  word_.clear();
}

void PseudoText::Pad(std::u16string& out, bool afterWord, std::uint64_t least) {
  if (options_.expandPercent <= 0) return;
  // What the text read so far owes, rounded; paid in filler words (the
  // fillers and a space) of at least `least` units.
  const std::uint64_t owed = (read_ * static_cast<std::uint64_t>(options_.expandPercent) + 50) / 100;
  if (owed < added_ + least) return;
  while (owed >= added_ + 2) {
    const std::uint64_t fillers = std::min<std::uint64_t>(owed - added_ - 1, kLongestFiller);
    if (afterWord) {
      out.push_back(u' ');
      out.append(static_cast<std::size_t>(fillers), kFiller);
    } else {
      out.append(static_cast<std::size_t>(fillers), kFiller);
      out.push_back(u' ');
    }
    added_ += fillers + 1;
  }
}

}  // namespace kvltool
