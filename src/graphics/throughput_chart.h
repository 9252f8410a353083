#pragma once

#include "graphics/chart_geometry.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// The download's progress kept in a fixed number of time buckets, so memory
// stays the same however long the download runs: when a sample falls past
// the last bucket, neighbouring buckets merge and each covers twice the time.
// Bucket k covers the time after k and up to k + 1 bucket spans.
class ThroughputSeries {
public:
    static constexpr std::size_t BUCKET_COUNT = 128;
    static constexpr double FIRST_BUCKET_SECONDS = 0.1;
    // The engine sends a sample at most this often, with the bytes since the last.
    static constexpr double SAMPLE_INTERVAL_SECONDS = 0.02;

    // Where a bucket ends, and the cumulative bytes that had arrived by then;
    // the latest bucket ends at the latest sample.
    struct Bucket {
        double end_seconds;
        std::uint64_t end_bytes;
    };

    // `bytes` is the cumulative body size, `seconds` the time since the
    // headers; a sample that goes back in time or in bytes, or has no finite
    // time, is ignored.
    void add(std::uint64_t bytes, double seconds);
    void clear();

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    double bucket_seconds() const { return bucket_seconds_; }
    const Bucket& bucket(std::size_t i) const { return buckets_[i]; }
    double latest_seconds() const { return empty() ? 0 : buckets_[count_ - 1].end_seconds; }

    // One point per bucket: (end time in s, the bucket's bytes over its own
    // span in Mbps), so no point reads faster than the bytes arrived.
    std::vector<QPointF> mbps_points() const;
    // Mbps since the headers, the figure the engine's progress line reads;
    // 0 before any sample.
    double current_mbps() const;

private:
    void merge_pairs();

    std::array<Bucket, BUCKET_COUNT> buckets_{};
    std::size_t count_ = 0;
    double bucket_seconds_ = FIRST_BUCKET_SECONDS;
    double last_seconds_ = 0;
    std::uint64_t last_bytes_ = 0;
};

// Megabits per second for `bytes` over `seconds`; 0 for no time.
double mbps(std::uint64_t bytes, double seconds);

// Where everything of a throughput chart of `size` goes: the plot below the
// speed text, the axes rounded up from the data, and the line in pixels.
struct ThroughputLayout {
    QRectF plot;
    AxisScale speed_axis;  // Mbps
    AxisScale time_axis;   // seconds since the headers
    QPolygonF line;        // empty before the first sample
};
ThroughputLayout throughput_layout(const ThroughputSeries& series, QSizeF size);

// Live throughput of the running download: Mbps over time as a line, with
// the current speed as text above it.
class ThroughputChart : public QWidget {
    Q_OBJECT

public:
    explicit ThroughputChart(QWidget* parent = nullptr);

    // Cumulative body bytes and seconds since the headers, as the engine's
    // sample feed reports them; repaints at the next frame.
    void add_sample(std::uint64_t bytes, double seconds);
    void clear();

    const ThroughputSeries& series() const { return series_; }
    // "42.3 Mbps", or "–" before the first sample.
    QString current_speed_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThroughputSeries series_;
};

}  // namespace quorvane
