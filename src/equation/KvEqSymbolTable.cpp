/*
 * Maps each symbol entity to its Symbol-font byte, its Unicode character, its long name and how it
 * is drawn. The three lookups scan the table in order and stop at the first match, so keys that
 * several rows share resolve to the earliest row. On a miss the lookups return false and leave the
 * caller's index untouched.
 */
#include "equation/KvEqSymbolTable.h"

#include "platform/AsciiCase.h"

namespace rir {

namespace {

// A row's position is its index. TKvEqSymbolW keeps that index in one byte and names fixed rows by
// number (3 for "gamma", 52 for "notsubset", 70 and 71 for "prime2" and "prime3"), so inserting or
// reordering rows changes what those numbers and any stored index mean. The count here must stay
// equal to kSymbolCount (88). Some rows share data: "inf" repeats "infin", "subset" repeats
// "sube", and "notsubset" reuses the byte of "sube". "prime2" and "prime3" carry the same byte and
// Unicode as "prime", and their repetition is added by TKvEqSymbolW. Each row with byte 0 is drawn
// as sdUnicode, except row 0, which is sdNone.
const TKvEqSymbolEntry kSymbols[kSymbolCount] = {
    {u"null", 0x00, 0x0000, u"", sdNone},
    {u"alpha", 0x61, 0x03B1, u"Alpha", sdSetting},
    {u"beta", 0x62, 0x03B2, u"Beta", sdSetting},
    {u"gamma", 0x67, 0x03B3, u"Gamma", sdSetting},
    {u"delta", 0x64, 0x03B4, u"Delta", sdSetting},
    {u"epsi", 0x65, 0x03B5, u"Epsilon", sdSetting},
    {u"zeta", 0x7A, 0x03B6, u"Zeta", sdSetting},
    {u"eta", 0x68, 0x03B7, u"Eta", sdSetting},
    {u"theta", 0x71, 0x03B8, u"Theta", sdSetting},
    {u"iota", 0x69, 0x03B9, u"Iota", sdSetting},
    {u"kappa", 0x6B, 0x03BA, u"Kappa", sdSetting},
    {u"lambda", 0x6C, 0x03BB, u"Lambda", sdSetting},
    {u"mu", 0x6D, 0x03BC, u"Mu", sdSetting},
    {u"nu", 0x6E, 0x03BD, u"Nu", sdSetting},
    {u"xi", 0x78, 0x03BE, u"Xi", sdSetting},
    {u"omicron", 0x6F, 0x03BF, u"Omicron", sdSetting},
    {u"pi", 0x70, 0x03C0, u"Pi", sdSetting},
    {u"rho", 0x72, 0x03C1, u"Rho", sdSetting},
    {u"sigma", 0x73, 0x03C3, u"Sigma", sdSetting},
    {u"tau", 0x74, 0x03C4, u"Tau", sdSetting},
    {u"upsi", 0x75, 0x03C5, u"Upsilon", sdSetting},
    {u"phi", 0x66, 0x03C6, u"Phi", sdSymbol},
    {u"chi", 0x63, 0x03C7, u"Chi", sdSetting},
    {u"psi", 0x79, 0x03C8, u"Psi", sdSetting},
    {u"omega", 0x77, 0x03C9, u"Omega", sdSetting},
    {u"le", 0xA3, 0x2264, u"LessEqual", sdSetting},
    {u"ge", 0xB3, 0x2265, u"GreaterEqual", sdSetting},
    {u"ne", 0xB9, 0x2260, u"NotEqual", sdSetting},
    {u"infin", 0xA5, 0x221E, u"Infinity", sdSetting},
    {u"cap", 0xC7, 0x2229, u"Cap", sdSymbol},
    {u"cup", 0xC8, 0x222A, u"Cup", sdSymbol},
    {u"and", 0xD9, 0x2227, u"And", sdSymbol},
    {u"or", 0xDA, 0x2228, u"Or", sdSymbol},
    {u"notin", 0xCF, 0x2209, u"NotElement", sdSymbol},
    {u"in", 0xCE, 0x2208, u"Element", sdSymbol},
    {u"sube", 0xCD, 0x2286, u"SubsetEqual", sdSymbol},
    {u"deg", 0xB0, 0x00B0, u"Degree", sdSetting},
    {u"cent", 0x00, 0x00A2, u"Cent", sdUnicode},
    {u"rangle", 0xF1, 0x232A, u"RightAngleBracket", sdSymbol},
    {u"inf", 0xA5, 0x221E, u"Infinity", sdSetting},
    {u"empty", 0xC6, 0x2205, u"EmptySet", sdSymbol},
    {u"uparrow", 0xAD, 0x2191, u"UpArrow", sdSetting},
    {u"downarrow", 0xAF, 0x2193, u"DownArrow", sdSetting},
    {u"leftarrow", 0xAC, 0x2190, u"LeftArrow", sdSetting},
    {u"rightarrow", 0xAE, 0x2192, u"RightArrow", sdSetting},
    {u"leftrightarrow", 0xAB, 0x2194, u"LeftRightArrow", sdSetting},
    {u"langle", 0xE1, 0x2329, u"LeftAngleBracket", sdSymbol},
    {u"angle", 0xD0, 0x2220, u"Angle", sdSymbol},
    {u"sqrt", 0xD6, 0x221A, u"Sqrt", sdSetting},
    {u"cdelta", 0x44, 0x0394, u"CapitalDelta", sdSetting},
    {u"lognot", 0xD8, 0x00AC, u"Not", sdSetting},
    {u"subset", 0xCD, 0x2286, u"SubsetEqual", sdSymbol},
    {u"notsubset", 0xCD, 0x2288, u"NotSubsetEqual", sdSymbol},
    {u"propsubset", 0xCC, 0x2282, u"Subset", sdSymbol},
    {u"notpropsubset", 0xCB, 0x2284, u"NotSubset", sdSymbol},
    {u"cgamma", 0x47, 0x0393, u"CapitalGamma", sdSetting},
    {u"clambda", 0x4C, 0x039B, u"CapitalLambda", sdSetting},
    {u"comega", 0x57, 0x03A9, u"CapitalOmega", sdSetting},
    {u"cphi", 0x46, 0x03A6, u"CapitalPhi", sdSetting},
    {u"phiv", 0x6A, 0x03C6, u"CurlyPhi", sdSetting},
    {u"cpi", 0x50, 0x03A0, u"CapitalPi", sdSetting},
    {u"piv", 0x76, 0x03D6, u"CurlyPi", sdSymbol},
    {u"cpsi", 0x59, 0x03A8, u"CapitalPsi", sdSetting},
    {u"csigma", 0x53, 0x03A3, u"CapitalSigma", sdSetting},
    {u"sigmav", 0x56, 0x03C2, u"FinalSigma", sdSetting},
    {u"ctheta", 0x51, 0x0398, u"CapitalTheta", sdSetting},
    {u"thetav", 0x4A, 0x03D1, u"CurlyTheta", sdSymbol},
    {u"cupsi", 0xA1, 0x03D2, u"CapitalUpsilon", sdSymbol},
    {u"cxi", 0x58, 0x039E, u"CapitalXi", sdSetting},
    {u"prime", 0xA2, 0x2032, u"Prime", sdSymbol},
    {u"prime2", 0xA2, 0x2032, u"DoublePrime", sdSymbol},
    {u"prime3", 0xA2, 0x2032, u"TriplePrime", sdSymbol},
    {u"tilde", 0x7E, 0x007E, u"Tilde", sdUnicode},
    {u"otimes", 0xC4, 0x2297, u"CircleTimes", sdSymbol},
    {u"oplus", 0xC5, 0x2295, u"CirclePlus", sdSymbol},
    {u"forall", 0x22, 0x2200, u"ForAll", sdSymbol},
    {u"exists", 0x24, 0x2203, u"Exists", sdSymbol},
    {u"supset", 0xC9, 0x2283, u"Superset", sdSymbol},
    {u"supseteq", 0xCA, 0x2287, u"SupersetEqual", sdSymbol},
    {u"compfn", 0x00, 0x25E6, u"EmptySmallCircle", sdUnicode},
    {u"hyphen", 0x2D, 0x002D, u"Dash", sdSetting},
    {u"pound", 0x00, 0x00A3, u"", sdUnicode},
    {u"yen", 0x00, 0x00A5, u"Yen", sdUnicode},
    {u"euro", 0x00, 0x20AC, u"", sdUnicode},
    {u"mdash", 0xBE, 0x2014, u"LongDash", sdSetting},
    {u"grad", 0xD1, 0x2207, u"Del", sdSymbol},
    {u"partiald", 0xB6, 0x2202, u"PartialD", sdSetting},
    {u"equiv", 0xBA, 0x2261, u"", sdSetting},
};

} // namespace

const TKvEqSymbolEntry& SymbolTable(int index)
{
    // An out-of-range index gives the empty row 0 instead of failing, so SymbolTable(-1) and
    // SymbolTable(88) both return "null".
    if (index < 0 || index >= kSymbolCount)
        return kSymbols[0];
    return kSymbols[index];
}

bool SymbolByName(const QString& name, int& index)
{
    // The match uses ascii::equal, so "Alpha" and "ALPHA" both give index 1, the same as "alpha".
    // The scan goes in table order, so the first equal name wins.
    for (int i = 0; i < kSymbolCount; ++i)
        if (ascii::equal(name, QStringView(kSymbols[i].Name))) {
            index = i;
            return true;
        }
    return false;
}

bool SymbolByLongName(const QString& name, int& index)
{
    // Long names repeat, so the earliest row wins: "Infinity" gives 28 ("infin"), not 39 ("inf"),
    // and "SubsetEqual" gives 35 ("sube"), not 51 ("subset").
    for (int i = 0; i < kSymbolCount; ++i)
        if (ascii::equal(name, QStringView(kSymbols[i].LongName))) {
            index = i;
            return true;
        }
    return false;
}

bool SymbolBySymbolChar(std::uint8_t ch, int& index)
{
    // Bytes are compared exactly. A shared byte resolves to its earliest row: 0xCD gives 35
    // ("sube"), 0xA2 gives 69 ("prime") and 0xA5 gives 28. Byte 0 finds row 0, not the
    // Unicode-only rows.
    for (int i = 0; i < kSymbolCount; ++i)
        if (kSymbols[i].SymbolChar == ch) {
            index = i;
            return true;
        }
    return false;
}

} // namespace rir
