/*
 * Describes a file, folder or volume as text and draws it as an information panel with icon and
 * usage bar. Str_NoteFile and FS_DrawData share the helpers that measure the data and format
 * dates; the panel gets its icon from ItemIcon and passes it to Graphics_DrawReflectedIcon, which
 * builds masked pictures with Compose. The entry points that take an item or an icon run inside
 * fw::CatchAll, so an exception ends just that description or drawing. The separator texts must
 * have been set first, or labels and values run together.
 */
#include "foundation/FileDescription.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/date.h"
#include "framework/errors.h"
#include "framework/graphics.h"
#include "framework/imageeffects.h"
#include "framework/picture.h"
#include "system/BinaryStream.h"
#include "system/mbs_kit.h"
#include "system/picture_kit.h"

namespace gBrambletideGlobals1 {
namespace {

namespace ls = gBrambletideLanguageStrings;
using fw::Picture;
using fw::Text;
using PicturePtr = std::shared_ptr<Picture>;

void Discard() {
  Global_DoNothing();
}

// Turns missing artwork into an exception before it is dereferenced. FS_DrawUsageBar has no
// catch-all of its own, so a direct caller of it receives this exception.
const Picture& Need(const PicturePtr& p) {
  if (!p) throw fw::NilObjectException("picture missing");
  return *p;
}

// The data length and, when asked, the first 32 bytes, from a read-only
// stream closed at once; the item's length when it cannot be opened.
double DataLength(const sys::FolderItemPtr& item, Text* header) {
  // Opening a named pipe would wait for a writer: such items are described
  // as files that cannot be opened.
  std::error_code ec;
  // Follows symbolic links, so a link to a pipe is caught too. When the status cannot be read the
  // type is neither of the two, and the open below decides.
  const auto type = std::filesystem::status(item->AbsolutePath(), ec).type();
  const bool openable =
      type != std::filesystem::file_type::fifo && type != std::filesystem::file_type::socket;
  if (auto s = openable ? sys::OpenAsLargeBinaryStreamMBS(item, false) : nullptr) {
    const double length = static_cast<double>(s->Length());
    if (header) *header = s->Read(32);
    s->Close();
    return length;
  }
  return static_cast<double>(item->Length());
}

// The long form puts the separator between date and time, and an unknown date leaves just that
// separator, so the labelled line ends in two separators with no value. The short form of an
// unknown date is empty.
Text DateText(const std::optional<sys::Date>& d, bool longDate) {
  if (!Local_KnownDate(d)) return longDate ? colon : Text();
  const fw::Date date = sys::ToFrameworkDate(*d);
  return (longDate ? date.LongDate() + colon : date.ShortDate() + " ") + date.LongTime();
}

// Four-character codes: this system keeps none, so the item's code is NUL
// bytes, which never belong in a text.
Text CodeText(Text code) {
  std::erase(code, '\0');
  return code;
}

Text Labelled(const Text& label, const Text& value) {
  return label + colon + value + cr;
}

// No leading zeros: 255 gives FF and 0 gives 0. A 64-bit value needs at most 16 digits, so the
// buffer has room.
Text HexUpper(std::uint64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(n));
  return buf;
}

// A new w x h picture whose mask receives `mask` and whose image receives
// `image`, each stretched over the whole picture.
PicturePtr Compose(const Picture& image, const Picture& mask, int w, int h) {
  auto p = std::make_shared<Picture>(w, h, 32);
  p->Mask().GetGraphics().DrawPicture(mask, 0, 0, w, h);
  p->GetGraphics().DrawPicture(image, 0, 0, w, h);
  return p;
}

PicturePtr Copy(const Picture& source) {
  auto p = std::make_shared<Picture>(source.Width(), source.Height(), 32);
  p->GetGraphics().DrawPicture(source, 0, 0);
  return p;
}

}  // namespace

bool Local_KnownDate(const std::optional<sys::Date>& d) {
  return d && d->time_since_epoch() != sys::Date::duration::zero();
}

// Worked example: a width of 329 gives L = 200; a total of 1000 with 333 free is 66.7 percent, so
// used = 66 and G = 132. The green middle then runs from x 104 to 236, the grey one from 236 to
// 304, and the right cap starts at 304.
void FS_DrawUsageBar(fw::Graphics& g, double total, double free) {
  const int L = g.Width() - 129;
  if (L < 0) return;  // too narrow for the two caps
  int used = 0;
  if (total > 0) used = static_cast<int>(std::floor((total - free) * 100 / total));
  // Free space above the total would give a negative percentage, negative free space one above
  // 100.
  used = std::clamp(used, 0, 100);
  const int G = static_cast<int>(static_cast<long long>(L) * used / 100);

  using namespace AppResources;
  // The left cap turns green from 1 percent and the right one only at 100, so a volume with under
  // 1 percent used looks empty.
  g.DrawPicture(
      *Compose(Need(used == 0 ? graphgreyleft() : graphgreenleft()), Need(graphmaskleft()), 30, 20),
      74, 80);
  g.DrawPicture(*Compose(Need(used < 100 ? graphgreyright() : graphgreenright()),
                         Need(graphmaskright()), 30, 20),
                104 + L, 80);
  // G can be 0 although used is not, as with L = 50 and 1 percent; the green left cap is then the
  // only sign of use.
  if (G > 0)
    g.DrawPicture(*Compose(Need(graphgreencenter()), Need(graphmaskcenter()), 10, 20), 104, 80, G,
                  20);
  if (L - G > 0)
    g.DrawPicture(*Compose(Need(graphgreycenter()), Need(graphmaskcenter()), 10, 20), 104 + G, 80,
                  L - G, 20);
}

Text Str_NoteFile(const sys::FolderItemPtr& item) {
  return fw::CatchAll(
      [&]() -> Text {
        if (!item || !item->Exists()) return "";
        const bool folder = item->Directory();
        Text header;
        double length = 0;
        // A folder keeps the empty header, so its header line has no value and its checksum is
        // taken over an empty text.
        if (!folder) length = DataLength(item, &header);

        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", sys::CRC_32OfStrMBS(header));
        const int perms = item->Permissions();
        char octal[16] = "0";
        // A mode of 420 is written as 644; zero or a negative value leaves the preset 0.
        if (perms > 0) std::snprintf(octal, sizeof octal, "%o", perms);

        Text t = cr;
        t += Labelled(ls::kCaption_Name(), item->Name());
        t += Labelled(ls::kCaption_CreationDate(), DateText(item->CreationDate(), true));
        t += Labelled(ls::kCaption_ModificationDate(), DateText(item->ModificationDate(), true));
        t += Labelled(ls::kCaption_Header(), header);
        t += Labelled(ls::kCaption_CRC(), crc);
        if (folder) {
          t += Labelled(ls::kCaption_Count(), Str_Num(item->Count()));
        } else {
          t += Labelled(ls::kCaption_DataSize(), Str_Num(length));
          t += Labelled(ls::kCaption_ResourceSize(),
                        Str_Num(static_cast<double>(item->ResourceForkLength())));
        }
        t += Labelled(ls::kCaption_Owner(), item->Owner());
        t += Labelled(ls::kCaption_MacCreator(), CodeText(item->MacCreator()));
        t += Labelled(ls::kCaption_MacType(), CodeText(item->MacType()));
        t += Labelled(ls::kCaption_AbsolutePath(), item->AbsolutePath());
        t += Labelled(ls::kCaption_UID(), Str_Num(FS_UserID(item)));
        t += Labelled(ls::kCaption_GUID(), Str_Num(FS_GroupID(item)));
        t += Labelled(ls::kCaption_Permissions(), octal);
        t += Labelled(ls::kCaption_FinderFlags(),
                      HexUpper(static_cast<std::uint64_t>(FS_FinderFlags(item))));
        t += cr;
        return t;
      },
      Discard);
}

void FS_DrawData(const sys::FolderItemPtr& item, fw::Graphics* g, std::int32_t others) {
  fw::CatchAll(
      [&] {
        if (!item || !g || !item->Exists()) return;
        const Text name = item->Name();
        const bool hidden = !item->Visible() || fw::Left(name, 1) == ".";
        g->ForeColor(hidden ? fw::Color{128, 128, 128} : fw::Color{0, 0, 0});

        // The 128 box yields a 64 x 64 icon at (5, 5) with a 64 x 32 reflection from y 69, which
        // leaves the texts at x 86 clear of it.
        Graphics_DrawReflectedIcon(g, FS_GetIconImage(item), FS_GetIconMask(item), 5, 5, 128, 128);
        g->TextFont("SmallSystem");
        g->TextSize(0);

        const bool folder = item->Directory();
        Text line1 = name + " ";
        if (others > 0) line1 += fw::ReplaceAll(ls::kText_AndXXXOthers(), "XXX", Str_Num(others));
        line1 += colon + ls::kCaption_TotalSize();
        // A folder shows its entry count in parentheses, since its contents are not added up; a
        // file shows data and resource fork together.
        if (folder)
          line1 += " (" + Str_Num(item->Count(), ",#") + ")";
        else
          line1 += " " + Str_FormatByteCount(DataLength(item, nullptr) +
                                             static_cast<double>(item->ResourceForkLength()));
        const Text line2 = DateText(item->CreationDate(), false) + colon +
                           DateText(item->ModificationDate(), false);
        g->DrawString(line1 + cr + line2 + cr + item->AbsolutePath() + cr, 86, 20);

        if (fw::Equals(fw::Right(name, 4), ".app"))
          g->DrawString(FS_GetAppVersion(item), 86, 70, g->Width() - 70);

        if (!item->Parent()) {
          g->DrawString(ls::kCaption_TotalSize() + space +
                            Str_FormatByteCount(FS_GetTotalSpace(item)) + colon +
                            ls::kCaption_FreeSpace() + colon +
                            Str_FormatByteCount(FS_GetFreeSpace(item)) + cr,
                        86, 70);
          FS_DrawUsageBar(*g, FS_GetTotalSpace(item), FS_GetFreeSpace(item));
        }
      },
      Discard);
}

void FS_DrawData(const sys::FolderItemPtr& item, fw::Graphics& g, std::int32_t others) {
  FS_DrawData(item, &g, others);
}

namespace {

PicturePtr ItemIcon(const sys::FolderItemPtr& item, bool mask) {
  if (!item) return nullptr;
  for (int size : {128, 48, 32}) {
    PicturePtr p = mask ? sys::IconMaskMBS(item, size) : sys::IconImageMBS(item, size);
    // An icon is accepted only while the item exists; for a missing item every size fails and the
    // application's own icon is used.
    if (p && item->Exists()) return p;
  }
  using namespace AppResources;
  if (item->Directory()) return mask ? iconfoldermask() : iconfolder();
  return mask ? icondocumentmask() : icondocument();
}

}  // namespace

PicturePtr FS_GetIconImage(const sys::FolderItemPtr& item) {
  return fw::CatchAll([&] { return ItemIcon(item, false); }, Discard);
}

PicturePtr FS_GetIconMask(const sys::FolderItemPtr& item) {
  return fw::CatchAll([&] { return ItemIcon(item, true); }, Discard);
}

void Graphics_DrawReflectedIcon(fw::Graphics* g, const PicturePtr& icon, const PicturePtr& mask,
                                std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  fw::CatchAll(
      [&] {
        if (!g || !icon || !mask) return;
        // A box of 128 x 128 gives 64, 64 and 32. With h of 2 or 3, hh is 1 and qh is 0, so the
        // icon is drawn without a reflection.
        const int hw = w / 2, hh = h / 2, qh = h / 4;
        if (hw <= 0 || hh <= 0) return;
        const PicturePtr I = Copy(*icon);
        const PicturePtr M = Copy(*mask);

        // Icon and mask are scaled separately to the same size, so they fit together even when
        // they came in different sizes.
        const PicturePtr top = Compose(*fw::ScaleEffect::BilinearScale(*I, hw, hh),
                                       *fw::ScaleEffect::BilinearScale(*M, hw, hh), hw, hh);
        if (qh > 0) {
          const PicturePtr fade =
              Compose(*fw::FlipEffect::ApplyVertical(*M), Need(AppResources::shadedmask()), hw, qh);
          // Opaque where both the flipped icon and the fade are.
          Picture reflectionMask(hw, qh, 32);
          // Drawing the fade onto a plain picture flattens its image and mask into one picture,
          // which Compose can then use as a mask.
          reflectionMask.GetGraphics().DrawPicture(*fade, 0, 0);
          const PicturePtr reflection =
              Compose(*fw::FlipEffect::ApplyVertical(*I), reflectionMask, hw, qh);
          g->DrawPicture(*reflection, x, y + hh);
        }
        g->DrawPicture(*top, x, y);
      },
      Discard);
}

void Graphics_DrawReflectedIcon(fw::Graphics& g, const PicturePtr& icon, const PicturePtr& mask,
                                std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  Graphics_DrawReflectedIcon(&g, icon, mask, x, y, w, h);
}

// Unlike in Compose, nothing is stretched: a mask smaller than the picture covers just its upper
// left part, so both should have one size.
PicturePtr Graphics_GetPicture(const PicturePtr& picture, const PicturePtr& mask) {
  return fw::CatchAll(
      [&]() -> PicturePtr {
        if (!picture || !mask) return nullptr;
        auto p = std::make_shared<Picture>(picture->Width(), picture->Height(), 32);
        p->Mask().GetGraphics().DrawPicture(*mask, 0, 0);
        p->GetGraphics().DrawPicture(*picture, 0, 0);
        return p;
      },
      Discard);
}

}  // namespace gBrambletideGlobals1
