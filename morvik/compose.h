// Composition of the POSTNET string for a mail piece: the ZIP, the
// delivery-point digits from the street address, the check value and the
// frame characters.
#ifndef MORVIK_COMPOSE_H_
#define MORVIK_COMPOSE_H_

// The room a framed string needs: 15 characters and the terminator.
inline constexpr int FRAMED_SIZE = 16;

// Writes "*", the ZIP, the delivery-point digits (for a nine-character ZIP
// whose address holds a digit), the check value and "*" into `framed`, which
// has room for FRAMED_SIZE bytes. `zip` is cut in place at its first space.
// Returns 0, or 1 with `framed` untouched when the cut ZIP has fewer than 5
// or more than 9 characters. Only the length of the ZIP is examined.
int compose_postnet_string(char* zip, char* framed, const char* address);

#endif  // MORVIK_COMPOSE_H_
