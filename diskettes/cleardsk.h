// CLEARDSK: prepares the diskette in DRIVE for the diskette set builder: formats it (FORMAT
// "Y") or deletes every file on it (FORMAT "N"), then keeps the operator replacing or
// formatting until the drive's free space shows an empty, complete diskette (MAXBYTES).
// Reads the builder's FORMAT, DRIVE, DR and MAXBYTES; uses ANSR and M.
#pragma once

namespace diskettes {

void CLEARDSK();

// The answer files FORMAT and DEL read from standard input, written into the current
// directory: "N.$$$" (two Enter answers, then "n") and "Y.$$$" ("y").
void write_answer_files();

}  // namespace diskettes
