#pragma once
// What the Paradox table reader writes on its standard output, read back by ParadoxCatalogue.
// Plain text with length-prefixed bytes, one thing a line:
//
//   ZPX 1                                  the first line, always
//   table <code page> <fields> <records>   decimal; code page 0 when the header names none
//   field <type> <length> <name bytes>     once per field, followed by a line of that many
//   <name>                                 bytes in the table's code page
//   r<cell>...<cell>                       once per record, one cell per field:
//                                            -            blank
//                                            n<16 hex>    a number: the bits of the double,
//                                                         lowercase hex, most significant first
//                                            t<len>:<..>  text: len bytes in the code page
//                                            ?            a field of a type not read
//   end                                    after the last record; the reader exits with 0
//
// Instead of the table line, a record or the end there may stand
//
//   error <code> <a> <b>                   one of the words below and two numbers (0 if unused)
//
// after which the reader writes nothing more and exits with 1. The words:
//   open        the file does not open (a = errno)
//   notfile     it is no plain file
//   short       shorter than a table header (a = its size)
//   header      the header holds values no table has
//   kind        a Paradox file, but an index or another kind of file (a = its kind)
//   encrypted   the table is protected by a password
//   field       a field of impossible length (a = field number, b = its type)
//   recordsize  the header's record size (a) is not the sum of the field lengths (b)
//   truncated   the file ends before its last block (a = blocks the header counts)
//   block       a data block is damaged (a = block number)
//   count       the header counts a records, the data blocks hold b
//   record      record a cannot be read
//   value       record a holds a number in field b that cannot be read
//   memory      the reader ran out of memory
//   pxlib       pxlib refused the table

namespace ReaderFormat {

inline constexpr char kMagic[] = "ZPX 1";
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxFieldName = 300;  // bytes; pxlib cuts longer names
inline constexpr int kMaxText = 255;       // an alpha field holds at most 255 bytes

// The reader's exit statuses besides 0 (done) and 1 (an error line was written).
inline constexpr int kExitUsage = 2;  // wrong arguments, or its output could not be written

// Paradox field types the reader decodes.
inline constexpr int kAlpha = 0x01, kShort = 0x03, kLong = 0x04, kCurrency = 0x05, kNumber = 0x06, kAutoInc = 0x16,
                     kBcd = 0x17;

}
