#include "plant/tit.h"

#include "plant/mb.h"
#include "plant/silos.h"

namespace silotherm {

uint16_t TTIT::ChannelNo() const {
    return static_cast<uint16_t>(Owner->No * Owner->SensorCount() + No);
}

std::string TTIT::SensorTriple() const {
    return std::to_string(Owner->UnitAddr() + 1) + "." + std::to_string(Owner->No + 1) + "." +
           std::to_string(No);
}

const TTITPoint* TTIT::PointAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(points_.size())) return nullptr;
    return &points_[static_cast<size_t>(index)];
}

TTITPoint* TTIT::PointAt(int64_t index) {
    return const_cast<TTITPoint*>(static_cast<const TTIT*>(this)->PointAt(index));
}

TTITPoint& TTIT::AppendPoint(TDateTime time, double value) {
    // Series grow by one point per poll for months. Doubling would leave up
    // to half of a long series' memory unused; a quarter more still keeps
    // appending amortised constant.
    if (points_.size() == points_.capacity())
        points_.reserve(points_.size() + points_.size() / 4 + 16);
    return points_.emplace_back(time, value);
}

const TTITPoint* TTIT::AveragedAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(averaged_.size())) return nullptr;
    return &averaged_[static_cast<size_t>(index)];
}

}  // namespace silotherm
