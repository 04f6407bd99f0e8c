/*
 * Turns the state of a sync into the text the side file keeps, and back. Writing shortens long
 * values to a beginning and a digest; reading restores them from cards that still shorten to the
 * same form. Both directions walk AllFields by index, so its order is part of the stored format.
 */
#include "exchange/sync_state.h"

#include <unordered_map>

#include "exchange/card_patch.h"

namespace exchange {

namespace {

// Between the kept beginning of a long value and its digest: a byte no
// card's value carries (the vCard reader takes no control character).
constexpr char CutMark = '\x01';
constexpr std::size_t DigestDigits = 16;

std::string Hex(std::uint64_t n) {
    std::string text(DigestDigits, '0');
    for (std::size_t i = DigestDigits; i-- > 0; n >>= 4) text[i] = "0123456789abcdef"[n & 15];
    return text;
}

std::string KeptValue(const std::string& value) {
    if (value.size() <= LongestKeptValue) return value;
    // value[cut] is the first byte dropped; stepping back over UTF-8 continuation bytes keeps a
    // character from being split. A three-byte character starting at offset 1023 gives a cut of
    // 1023 and 1040 bytes in all.
    std::size_t cut = LongestKeptValue;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut) + CutMark + Hex(velt::BytesDigest(value));
}

// The card's own value for a value kept cut, when it is the one cut.
void Restore(std::string& kept, const std::string& card) {
    // Counted from the end because the cut may fall below 1024: 1040 bytes put the mark at 1023.
    const std::size_t mark = kept.size() - std::min(kept.size(), DigestDigits + 1);
    if (kept.size() <= LongestKeptValue || kept[mark] != CutMark) return;
    // A digest cannot be undone, so the card's value is cut alike and compared; on a mismatch the
    // cut form stays and counts as a change.
    if (card.size() > LongestKeptValue && kept == KeptValue(card)) kept = card;
}

}  // namespace

std::string SyncStateText(const velt::SyncedVdir& vdir, const SyncState& state) {
    std::string text;
    velt::AppendSyncedVdir(text, vdir);
    std::array<std::string, velt::RecordFieldCount> values;
    for (const auto& [identity, contact] : state) {
        for (std::size_t i = 0; i < AllFields.size(); ++i) {
            values[i] = KeptValue(FieldOf(contact, AllFields[i]));
        }
        velt::AppendSyncedEntry(text, identity, values);
    }
    return text;
}

velt::SyncedVdir SyncedVdirOf(const Vdir& vdir) {
    return {vdir.RealPath(), std::to_string(vdir.Inode())};
}

SyncState ReadSyncState(const velt::SideFileContents& side, const std::vector<VdirCard>& cards) {
    std::unordered_map<std::string_view, const Contact*> cardOf;
    // For a repeated UID, emplace keeps the first card.
    for (const VdirCard& card : cards) cardOf.emplace(card.uid, &card.values);
    SyncState state;
    for (const velt::SyncedEntry& entry : side.synced) {
        const std::array<std::string, velt::RecordFieldCount> values = velt::SyncedValues(entry);
        Contact& contact = state[std::string(entry.uid)];
        auto card = cardOf.find(entry.uid);
        for (std::size_t i = 0; i < AllFields.size(); ++i) {
            std::string& value = FieldOf(contact, AllFields[i]);
            value = values[i];
            if (card != cardOf.end()) Restore(value, FieldOf(*card->second, AllFields[i]));
        }
    }
    return state;
}

}  // namespace exchange
