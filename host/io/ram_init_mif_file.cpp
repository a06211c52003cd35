/*
 * Converts a RAM's content between bit strings and MIF_CONTENT, leaving the file syntax to
 * MIF_FILE.
 */
#include "ram_init_mif_file.h"

#include "mif_file.h"

// The words travel as bit strings (bit 0 first); the file itself is the host's MIF format.

bool ram_init_mif_write(const std::string& path, int depth, int width, const std::vector<std::string>& words,
                        std::string* error) {
  // The product is taken in 64 bits so that it cannot wrap, and is checked before MIF_CONTENT is
  // built with that size.
  if (depth < 0 || width < 0 || static_cast<uint64_t>(depth) * static_cast<uint64_t>(width) > MIF_CONTENT::MAX_BITS) {
    if (error) *error = path + ": memory of " + std::to_string(depth) + " x " + std::to_string(width) + " bits is too large";
    return false;
  }
  MIF_CONTENT content(static_cast<unsigned>(depth), static_cast<unsigned>(width));
  // Words or bits beyond the geometry are ignored, and missing ones are not set. A character other
  // than '1' is stored as 0.
  for (size_t a = 0; a < words.size() && a < static_cast<size_t>(depth); ++a)
    for (size_t b = 0; b < words[a].size() && b < static_cast<size_t>(width); ++b)
      content.set(static_cast<unsigned>(a), static_cast<unsigned>(b), words[a][b] == '1');
  return MIF_FILE::write(path, content, error);
}

bool ram_init_mif_read(const std::string& path, int depth, int width, std::vector<std::string>* words,
                       std::string* error) {
  MIF_CONTENT content;
  // Without both sizes the file's own geometry is taken.
  const bool ok = depth > 0 && width > 0
                      ? MIF_FILE::read(path, static_cast<unsigned>(depth), static_cast<unsigned>(width), content, error)
                      : MIF_FILE::read(path, content, error);
  if (!ok) return false;
  // Reached after a successful read, so a failure leaves *words unchanged.
  words->assign(content.get_depth(), std::string(content.get_width(), '0'));
  for (unsigned a = 0; a < content.get_depth(); ++a)
    for (unsigned b = 0; b < content.get_width(); ++b)
      if (content.get(a, b)) (*words)[a][b] = '1';
  return true;
}
