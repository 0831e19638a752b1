#pragma once
// What the scanner engine needs of a file format ("kind"): how to spot a
// candidate start, and a walker that follows the format's own structure to
// decide the file's exact length.
//
// Kinds are described by text files in the CarvelightKinds folder (name,
// extension, category, signatures, walker, maximum length); walkers are code,
// found by name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace carve {

// The five positions of the "-x" category filter, in order.
enum class Category : int { Other = 1, Music = 2, Photos = 3, Documents = 4, Movies = 5 };

// Random access to the source, in source coordinates. A read past the end,
// or over an unreadable block, returns fewer bytes (possibly 0).
class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::uint64_t size() const = 0;
  virtual std::size_t read(std::uint64_t pos, void* buf, std::size_t n) = 0;
  // The bytes from pos when they are held in memory as they are on the
  // source and stay so while the walker runs (nullptr otherwise); *avail
  // gets how many are held from pos.
  virtual const unsigned char* held(std::uint64_t /*pos*/, std::size_t* /*avail*/) {
    return nullptr;
  }
};

// Magic bytes that stand at `offset` from the start of a file of this kind.
struct Signature {
  std::uint32_t offset = 0;
  std::string bytes;
};

struct Kind;

// What a walker decided. length 0: not a file of this kind at this position.
// `as` refines the kind (a ZIP walker may answer DOCX); nullptr keeps it.
struct Found {
  std::uint64_t length = 0;
  const Kind* as = nullptr;
  // Formats recognised by a trailer (DMG): the file starts `back` bytes
  // before pos, and `length` counts from that start. 0 for all others.
  std::uint64_t back = 0;
  // The end was confirmed by the format's own structure: an end record or
  // marker that fits, or a tree of parts consistent to its last byte. A
  // length taken from a declared size alone, from the end of the readable
  // data or from a walk that stopped on garbage is not confirmed: such a
  // file hides no start inside it, and ends where the next file starts.
  bool confirmed = false;
};

// Follows the structure from `pos` (where a signature matched); never reads
// past pos + kind.maxLength.
using Walker = Found (*)(Reader& src, std::uint64_t pos, const Kind& kind);

struct Kind {
  std::string name;  // field 6 and the "-z" list: no ',', no '/', no outer blanks
  std::string ext;   // field 5, without the dot
  Category category = Category::Other;
  std::vector<Signature> signatures;  // any one matching makes a candidate
  std::uint64_t maxLength = 0;        // bytes
  std::string walkerName;
  Walker walker = nullptr;
  // The format's own parts start with its signature (ZIP entries, TAR
  // headers): inside a file found by this walker, the search for embedded
  // files does not try the walker again.
  bool partsRepeatSignature = false;
  // Found by its content, not a signature (text): tried at block starts
  // where text begins after bytes that are not text.
  bool byContent = false;
  // The kinds loaded together with this one (set by LoadKinds/LinkKinds), so
  // a walker can answer a refined kind. Empty: no refinement.
  std::span<const Kind> family;
};

// The walkers compiled into the scanner, by name; nullptr when unknown.
Walker FindWalker(std::string_view name);

// All kinds of a definitions folder, in a stable order. On a missing or
// damaged folder returns what could be read and sets *error.
std::vector<Kind> LoadKinds(const std::string& folder, std::string* error);

// Looks a refined kind up by name (for Found::as).
const Kind* FindKind(const std::vector<Kind>& kinds, std::string_view name);
const Kind* FindKind(std::span<const Kind> kinds, std::string_view name);

// Points every kind's `family` at `kinds`. LoadKinds does this; call it again
// after copying the vector or changing its size.
void LinkKinds(std::vector<Kind>& kinds);

}  // namespace carve
