#pragma once

// The code builds against Qt 5.15 and Qt 6 (INSTALLER_QT_MAJOR). Where the two
// toolkits offer no common way to do something, the difference is here, the
// one place that asks which toolkit it is built with: the local 8-bit codec
// classes of Qt 5, which the log's decoders use, are gone from Qt 6's Core,
// whose local 8-bit encoding is UTF-8 on every Unix, as Qt 5's already was on
// macOS; and the rich-text readers open an HTML comment differently, which the
// log's markup reader and the outside text's nesting reader follow. The
// programs that make the application object also ask it how to meet a
// high-density screen.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

#include <QStringDecoder>

// Qt 6 always scales windows to the screen's device pixel ratio, and with
// them the pixmaps it draws.
inline void enableHighDpiScaling() { }

// Decodes the local 8-bit encoding piece by piece.
class LocalTextDecoder : private QStringDecoder
{
public:
    LocalTextDecoder()
        : QStringDecoder(QStringConverter::System)
    {
    }

    // Appends the text of the complete characters of `bytes`; returns how many
    // bytes at the end begin a character that is not finished yet. The decoder
    // forgets them: they are to be given again with what follows.
    qsizetype decodeComplete(const QByteArray &bytes, QString &text)
    {
        text += QStringDecoder::decode(bytes);
        const qsizetype unfinished = state.remainingChars;
        state.remainingChars = 0;
        return unfinished;
    }

    // From now on a byte order mark is text, not a header to skip.
    void keepByteOrderMarks() { state.flags |= QStringConverter::Flag::ConvertInitialBom; }

    // The text of `bytes` on their own, as at the end of the whole log.
    static QString decodeAlone(const char *bytes, qsizetype size) { return QString::fromLocal8Bit(bytes, size); }
};

// Decodes UTF-8 piece by piece: a character split between two pieces comes
// whole with the second. A byte order mark is text, as anywhere in a log.
class Utf8TextDecoder
{
public:
    QString decode(const QByteArray &bytes) { return decoder.decode(bytes); }

private:
    QStringDecoder decoder { QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom };
};

// The rich-text reader opens a comment with "<!--" and looks for "-->" right
// after it.
constexpr bool htmlCommentNeedsTwoDashes = true;
// For the text after "<!" at `at`: where the reader starts looking for the
// comment's "-->", or -1 when no comment opens there.
inline int htmlCommentBodyStart(QStringView text, int at)
{
    return text.mid(at).startsWith(QLatin1String("--")) ? at + 2 : -1;
}
inline QLatin1String htmlCommentOpening()
{
    return QLatin1String("<!--");
}

// The local 8-bit encoding is UTF-8, whatever the locale; no other can be chosen.
inline QByteArray localEncodingName()
{
    return QByteArrayLiteral("UTF-8");
}
[[nodiscard]] inline bool useLocalEncoding(const QByteArray &name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0;
}

#else

#include <QTextCodec>

// Qt 5 does the same only when asked, before the application object exists.
// (On macOS its windows always follow the screen; its pixmaps do not.)
inline void enableHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

class LocalTextDecoder
{
public:
    qsizetype decodeComplete(const QByteArray &bytes, QString &text)
    {
        text += codec->toUnicode(bytes.constData(), bytes.size(), &state);
        const qsizetype unfinished = state.remainingChars;
        state.remainingChars = 0;
        return unfinished;
    }

    void keepByteOrderMarks() { state.flags |= QTextCodec::IgnoreHeader; }

    static QString decodeAlone(const char *bytes, qsizetype size)
    {
        return QTextCodec::codecForLocale()->toUnicode(bytes, int(size));
    }

private:
    QTextCodec *codec = QTextCodec::codecForLocale();
    QTextCodec::ConverterState state;
};

class Utf8TextDecoder
{
public:
    QString decode(const QByteArray &bytes)
    {
        return QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    }

private:
    QTextCodec::ConverterState state { QTextCodec::IgnoreHeader };
};

// The rich-text reader opens a comment with "<!-" and any two characters, and
// looks for "-->" only after them.
constexpr bool htmlCommentNeedsTwoDashes = false;
inline int htmlCommentBodyStart(QStringView text, int at)
{
    return at + 2 < text.size() && text.at(at) == QLatin1Char('-') ? at + 3 : -1;
}
inline QLatin1String htmlCommentOpening()
{
    return QLatin1String("<!---");
}

// The local 8-bit encoding follows the locale (UTF-8 on macOS whatever the
// locale); a program may choose another.
inline QByteArray localEncodingName()
{
    return QTextCodec::codecForLocale()->name();
}
[[nodiscard]] inline bool useLocalEncoding(const QByteArray &name)
{
    QTextCodec *codec = QTextCodec::codecForName(name);
    if (codec)
        QTextCodec::setCodecForLocale(codec);
    return codec;
}

#endif

// Windows and pixmaps follow the screen's device pixel ratio on both toolkits,
// rounded to a whole number, as a Mac's ratio always is. Qt 6 keeps fractions
// by default and Qt 5 rounds them; kept, Qt 5's test platform (at 100 dpi)
// would scale every window by 1.04. Call before the application object exists.
inline void scaleToScreenRatio()
{
    enableHighDpiScaling();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}
