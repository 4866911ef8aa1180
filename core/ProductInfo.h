#pragma once
// The product's own constants: the start-up banner and the About window show them.
namespace product {

inline constexpr char16_t kName[] = u"Zelvanet";
inline constexpr char16_t kVersion[] = u"1.30";
inline constexpr char16_t kBuild[] = u"825";
inline constexpr char16_t kFramework[] = u"Vornhold";
inline constexpr char16_t kNotice[] = u"\u00A9 Quarnel Software";
inline constexpr char16_t kWebAddress[] = u"www.quarnel.example/zelvanet";

}  // namespace product
