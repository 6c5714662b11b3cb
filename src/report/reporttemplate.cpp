/*
 * Looks up and edits a template's objects by name. Bands are searched in order, and objects in
 * order within each band, so the first match wins.
 */
#include "report/reporttemplate.h"

namespace silotherm::report {

TBand& TReportTemplate::AddBand(BandKind kind, double top, double height) {
    Bands.push_back(TBand{kind, top, height, {}});
    return Bands.back();
}

TBand* TReportTemplate::FindBand(BandKind kind) {
    for (auto& b : Bands)
        if (b.Kind == kind) return &b;
    return nullptr;
}

const TBand* TReportTemplate::FindBand(BandKind kind) const {
    // Reuses the non-const search, which changes nothing.
    return const_cast<TReportTemplate*>(this)->FindBand(kind);
}

TReportObject* TReportTemplate::Find(std::string_view name) {
    for (auto& b : Bands)
        for (auto& o : b.Objects)
            if (o.Name == name) return &o;
    return nullptr;
}

const TReportObject* TReportTemplate::Find(std::string_view name) const {
    return const_cast<TReportTemplate*>(this)->Find(name);
}

TReportObject* TReportTemplate::CreateCopy(std::string_view source, std::string_view name) {
    // An existing name wins, so repeated calls never duplicate an object.
    if (TReportObject* existing = Find(name)) return existing;
    for (auto& b : Bands)
        for (size_t i = 0; i < b.Objects.size(); ++i)
            if (b.Objects[i].Name == source) {
                TReportObject copy = b.Objects[i];
                copy.Name = std::string(name);
                // push_back may reallocate the band's vector, which invalidates pointers to this
                // band's objects obtained earlier.
                b.Objects.push_back(std::move(copy));
                return &b.Objects.back();
            }
    return nullptr;
}

bool TReportTemplate::Remove(std::string_view name) {
    for (auto& b : Bands)
        for (auto it = b.Objects.begin(); it != b.Objects.end(); ++it)
            if (it->Name == name) {
                // Only the first object of that name goes, and pointers into this band past it are
                // invalidated.
                b.Objects.erase(it);
                return true;
            }
    return false;
}

size_t TReportTemplate::ObjectCount() const {
    size_t n = 0;
    for (const auto& b : Bands) n += b.Objects.size();
    return n;
}

}  // namespace silotherm::report
