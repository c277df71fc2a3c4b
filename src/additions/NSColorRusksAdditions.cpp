/*
 * Turns colours into two stored forms and back: QDataStream bytes, and a dictionary of number
 * texts. The dictionary form embeds the bytes as its archive entry for specs other than RGB and
 * CMYK, so writer and reader of the bytes must agree on the stream version. Reading a dictionary
 * tries its keys in a fixed order and ends in white, while unreadable bytes end in an invalid
 * colour.
 */
#include "additions/NSColorRusksAdditions.h"

#include "platform/defaults/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

// %g keeps six significant digits: a component of 1/3 is stored as "0.333333", so a colour read
// back may differ slightly from the one written.
QString number(float value)
{
    // asprintf formats independently of the process locale: "0.2", never "0,2".
    return QString::asprintf("%g", double(value));
}

// A component as stored, clamped to 0..1 (a colour from outside may hold anything); nullopt when it
// is no number at all (NaN), which leaves the colour unreadable.
std::optional<float> component(const QVariantMap& dictionary, const QString& key, float fallback = 0.0f)
{
    const QVariant value = dictionary.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const float f = value.toString().trimmed().toFloat(&ok);
    // Only a missing entry takes the fallback; text that does not parse counts as 0, for alpha
    // too.
    if (!ok)
        return 0.0f;
    // toFloat accepts the text "nan", and std::clamp would let it through because comparisons with
    // NaN are false.
    if (std::isnan(f))
        return std::nullopt;
    return std::clamp(f, 0.0f, 1.0f);
}

// The colour of the components under keys plus alpha ("a", 1 when absent) made by make; white
// when any of them is NaN.
template <typename Make, typename... Keys>
QColor colourOf(const QVariantMap& dictionary, Make make, const Keys&... keys)
{
    // The keys must come in the parameter order of make, which receives alpha last.
    const std::optional<float> alpha = component(dictionary, QStringLiteral("a"), 1.0f);
    const std::array<std::optional<float>, sizeof...(Keys)> values{component(dictionary, keys)...};
    if (!alpha || std::any_of(values.begin(), values.end(), [](const auto& value) { return !value; }))
        return Qt::white;
    return std::apply([&](const auto&... value) { return make(*value..., *alpha); }, values);
}

QColor colorFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QDataStream stream(data);
    // Must match the version in zbUserDefaultsDataForColor, or bytes already stored could be read
    // in another layout.
    stream.setVersion(QDataStream::Qt_6_4);
    QColor color;
    stream >> color;
    // Truncated bytes leave the status not Ok. A colour that was invalid when written still reads
    // with status Ok, so callers test isValid themselves.
    return stream.status() == QDataStream::Ok ? color : QColor();
}

void addAlpha(QVariantMap& map, const QColor& color)
{
    if (color.alphaF() != 1.0f)
        map.insert(QStringLiteral("a"), number(color.alphaF()));
}

} // namespace

QByteArray zbUserDefaultsDataForColor(const QColor& color)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << color;
    return data;
}

QColor zbColorFromUserDefaultsForKey(const QString& key)
{
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    const QColor color = colorFromData(stored.toByteArray());
    // The bytes keep the spec they were written with, so a colour stored as HSV is converted here.
    return color.isValid() ? color.toRgb() : QColor();
}

QColor contrastingLabelColor(const QColor& color)
{
    if (!color.isValid())
        return Qt::black;
    const QColor rgb = color.toRgb();
    // The mean is unweighted and ignores alpha: yellow (1, 1, 0) gives 0.67 and black text, pure
    // green gives 0.33 and white text.
    const float mean = (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3.0f;
    return mean >= 0.5f ? QColor(Qt::black) : QColor(Qt::white);
}

QVariantMap zbPropertyListRepresentation(const QColor& color)
{
    QVariantMap map;
    switch (color.spec()) {
    case QColor::Rgb:
        map.insert(QStringLiteral("r"), number(color.redF()));
        map.insert(QStringLiteral("g"), number(color.greenF()));
        map.insert(QStringLiteral("b"), number(color.blueF()));
        addAlpha(map, color);
        return map;
    case QColor::Cmyk:
        map.insert(QStringLiteral("c"), number(color.cyanF()));
        map.insert(QStringLiteral("m"), number(color.magentaF()));
        map.insert(QStringLiteral("y"), number(color.yellowF()));
        map.insert(QStringLiteral("k"), number(color.blackF()));
        addAlpha(map, color);
        return map;
    case QColor::Invalid:
        return map;
    // The recursion ends after one step, since toRgb returns a colour of spec Rgb. HSV red gives
    // "r" 1, "g" 0, "b" 0 and the archive.
    default: {
        // Other specs keep their own form in the archive, and an RGB form for readers without it.
        map = zbPropertyListRepresentation(color.toRgb());
        const QByteArray archive = zbUserDefaultsDataForColor(color);
        if (!archive.isEmpty())
            map.insert(QStringLiteral("archive"), archive);
        return map;
    }
    }
}

QColor zbColorFromPropertyListRepresentation(const QVariantMap& dictionary)
{
    // Tried first because it alone keeps the original spec; an archive that cannot be decoded
    // falls through to the number keys beside it.
    if (dictionary.contains(QStringLiteral("archive"))) {
        const QColor archived = colorFromData(dictionary.value(QStringLiteral("archive")).toByteArray());
        if (archived.isValid())
            return archived;
    }
    if (dictionary.contains(QStringLiteral("w"))) {
        return colourOf(dictionary, [](float white, float alpha) { return QColor::fromRgbF(white, white, white, alpha); },
                        QStringLiteral("w"));
    }
    if (dictionary.contains(QStringLiteral("catalog"))) {
        const QString name = dictionary.value(QStringLiteral("name")).toString();
        return QColor::isValidColorName(name) ? QColor::fromString(name) : QColor(Qt::white);
    }
    // The first key alone selects the form, and absent partners read as 0: a dictionary with just
    // "r" = "1" gives opaque red.
    if (dictionary.contains(QStringLiteral("r"))) {
        return colourOf(dictionary, &QColor::fromRgbF, QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b"));
    }
    if (dictionary.contains(QStringLiteral("c"))) {
        return colourOf(dictionary, &QColor::fromCmykF, QStringLiteral("c"), QStringLiteral("m"), QStringLiteral("y"),
                        QStringLiteral("k"));
    }
    if (dictionary.contains(QStringLiteral("png")) || dictionary.contains(QStringLiteral("tiff"))) {
        // A pattern is an image, which a plain colour cannot hold: white, as for an unreadable image.
        const QString key = dictionary.contains(QStringLiteral("png")) ? QStringLiteral("png") : QStringLiteral("tiff");
        qWarning("Warning, could not rebuild pattern color from image rep %s, data %lld bytes", qPrintable(key),
                 static_cast<long long>(dictionary.value(key).toByteArray().size()));
        return Qt::white;
    }
    return Qt::white;
}
