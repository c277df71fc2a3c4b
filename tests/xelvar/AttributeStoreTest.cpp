// The attribute store: encoding, limits, removal, errors and the schema register.

#include "XelvarFixture.h"

#include "platform/plist/PropertyList.h"

#include <QDateTime>
#include <QFileInfo>
#include <QCoreApplication>

#include <cerrno>

namespace {

using AttributeStoreTest = XelvarFixture;

// A binary property list of one string is 8 + 2 (header + marker, length) bytes longer than the
// string for lengths above 255: find the string length that gives exactly `size` bytes.
QString stringEncodingTo(int size)
{
    // Measures real encodings instead of relying on a fixed overhead; it is enough that the
    // overhead lies between 0 and 64 bytes. ASCII text takes one byte per character, so the size
    // grows in steps of one and both 4096 and 4097 can be hit.
    for (int length = size - 64; length <= size; ++length) {
        const QString text(length, QLatin1Char('a'));
        if (PropertyList::encode(text).size() == size)
            return text;
    }
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // QString; ADD_FAILURE marks the test as failed and lets it go on.
    ADD_FAILURE() << "no string encodes to " << size << " bytes";
    return {};
}

TEST_F(AttributeStoreTest, EveryPropertyListKindRoundTrips)
{
    const QString path = makeFile("kinds");
    // A fixed time in whole seconds and UTC, so that the comparison does not hang on rounding or
    // on the local time zone.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct {
        const char* name;
        QVariant value;
    } rows[] = {
        {"string", QStringLiteral("caf\u00e9 \u6771\u4eac")},
        {"integer", QVariant::fromValue<qint64>(-42)},
        {"real", 3.5},
        {"boolean", true},
        {"date", date},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"array", QVariantList{QStringLiteral("a"), 1.5, QVariantList{}}},
        {"dictionary", QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("n"), false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = QStringLiteral("kTest_") + QString::fromLatin1(row.name);
        // Setters return an XelvarResult that is empty on success, so EXPECT_FALSE here means that
        // the write worked.
        EXPECT_FALSE(Xelvar::setXAttrMetaData(row.value, key, path));
        XelvarResult error;
        EXPECT_EQ(Xelvar::getXAttrMetaData(key, path, &error), row.value);
        EXPECT_FALSE(error);
        // One setXAttrMetaData call leaves three attributes: the value that getXAttrMetaData
        // reads, a copy under xelvarKey and the time of the change under xelvarTimeKey.
        EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(key), path), row.value);
        EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarTimeKey(key), path).typeId(), QMetaType::QDateTime);
    }
}

TEST_F(AttributeStoreTest, ValueOf4096BytesIsStoredAnd4097IsRefusedLeavingTheOldValue)
{
    // ext4 cannot hold one attribute of 4096 bytes; tmpfs can, so the store's own limit shows there.
    QTemporaryDir roomy(QStringLiteral("/dev/shm/vosk-xelvar-XXXXXX"));
    const QString path = roomy.isValid() ? roomy.filePath(QStringLiteral("size")) : makeFile("size");
    // Creates the file when the path lies in the temporary folder. The QFile is a temporary
    // object, so it is closed again at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    const QString fits = stringEncodingTo(kMaxDataSize);
    const QString tooBig = stringEncodingTo(kMaxDataSize + 1);

    const XelvarResult fitResult = Xelvar::setXAttr(fits, QStringLiteral("org.xelvarinfo:kBig"), path);
    // Where /dev/shm cannot be used, the file may lie on a file system that refuses 4096 bytes.
    // That refusal carries the POSIX domain; the store's own domain would mean its limit is one
    // byte too strict.
    if (fitResult) {
        EXPECT_EQ(fitResult->domain, kXelvarPOSIXErrorDomain) << "only the file system may refuse 4096 bytes";
    } else {
        EXPECT_EQ(Xelvar::getXAttr(QStringLiteral("org.xelvarinfo:kBig"), path).toString(), fits);
    }

    EXPECT_FALSE(Xelvar::setXAttrMetaData(QStringLiteral("small"), QStringLiteral("kSmall"), path));
    // Names, value and time stamp are all compared afterwards, because a refused write must leave
    // no new attribute behind and must not make the old value look freshly changed.
    const QStringList before = attributeNames(path);
    const QVariant stampBefore = Xelvar::getXAttr(Xelvar::xelvarTimeKey(QStringLiteral("kSmall")), path);
    const XelvarResult result = Xelvar::setXAttrMetaData(tooBig, QStringLiteral("kSmall"), path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->domain, kXelvarErrorDomain);
    EXPECT_EQ(result->code, kXelvarTooBigError);
    EXPECT_EQ(attributeNames(path), before);
    EXPECT_EQ(Xelvar::getXAttrMetaData(QStringLiteral("kSmall"), path).toString(), QStringLiteral("small"));
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarTimeKey(QStringLiteral("kSmall")), path), stampBefore);
}

// ext4 keeps all attributes of a file in one block of about 4 KB: two copies of 2500 bytes do not
// fit. The value attribute takes the new value, the copy cannot: both must stay as they were.
TEST_F(AttributeStoreTest, WriteThatDoesNotFitTheFileComesBackAsErrnoAndKeepsTheEarlierValue)
{
    const QString path = makeFile("full");
    const QString key = QStringLiteral("kMDItemXVBookmarks");
    // The small value is stored twice, about 2000 bytes in all, and fits. The large one needs
    // about 5000 for both copies, though a single copy would still fit. The test thus needs its
    // folder on a file system with such a limit.
    const QVariantList small{QString(1000, QLatin1Char('s'))};
    const QVariantList large{QString(2500, QLatin1Char('l'))};
    ASSERT_FALSE(Xelvar::setXAttrMetaData(small, key, path));

    const XelvarResult result = Xelvar::setXAttrMetaData(large, key, path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->domain, kXelvarPOSIXErrorDomain);
    // Either code may report that the attribute space is used up, so both are accepted.
    EXPECT_TRUE(result->code == ENOSPC || result->code == E2BIG) << result->code;
    // getXAttrMetaData reads one of the two copies, so the other is read by its own key; a
    // rollback of just one of them would otherwise go unseen.
    EXPECT_EQ(Xelvar::getXAttrMetaData(key, path), QVariant(small));
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(key), path), QVariant(small));
}

TEST_F(AttributeStoreTest, NilRemovesValueAndCopyAndStampsTheTime)
{
    const QString path = makeFile("nil");
    const QString key = QStringLiteral("kMDItemXVManaged");
    ASSERT_FALSE(Xelvar::setXAttrMetaData(true, key, path));
    // Puts back an old time by hand, so that the new stamp is clearly later and the test needs no
    // pause between two writes.
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    ASSERT_FALSE(Xelvar::setXAttr(past, Xelvar::xelvarTimeKey(key), path));

    EXPECT_FALSE(Xelvar::setXAttrMetaData(QVariant(), key, path));
    // Removal takes the value and its copy but keeps the time key, which records when the value
    // was removed.
    EXPECT_EQ(attributeNames(path), QStringList{Xelvar::xelvarTimeKey(key)});
    EXPECT_GT(Xelvar::getXAttr(Xelvar::xelvarTimeKey(key), path).toDateTime(), past);

    // The file is as asked even though there was nothing left to remove.
    EXPECT_FALSE(Xelvar::setXAttrMetaData(QVariant(), key, path));
    EXPECT_FALSE(Xelvar::setXAttr(QVariant(), QStringLiteral("org.xelvarinfo:kNeverThere"), path));
}

TEST_F(AttributeStoreTest, ReadingAMissingKeyLeavesTheCallersErrorAlone)
{
    const QString path = makeFile("missing");
    // The error is filled beforehand because an empty one could not show whether the getter had
    // reset it. A missing key is an ordinary answer, not an error, so the caller's error must
    // survive.
    XelvarResult error = XelvarError::make(QStringLiteral("caller"), 7, QStringLiteral("mine"));
    EXPECT_FALSE(Xelvar::getXAttrMetaData(QStringLiteral("kNothing"), path, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, QStringLiteral("caller"));
}

TEST_F(AttributeStoreTest, UnparsableBytesGiveTheSerialiserError)
{
    const QString path = makeFile("garbage");
    // Writes past the store, straight to the attribute that getXAttrMetaData reads. The bytes
    // start like a binary property list but hold no valid content, so it is the parser that has to
    // refuse them.
    ASSERT_EQ(ExtendedAttributes::set(path, Xelvar::spotlightKey(QStringLiteral("kBad")), "bplist00garbage"), 0);
    XelvarResult error;
    EXPECT_FALSE(Xelvar::getXAttrMetaData(QStringLiteral("kBad"), path, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kXelvarErrorDomain);
    EXPECT_EQ(error->code, kXelvarSerialiseError);
    EXPECT_FALSE(error->info().isEmpty());
}

TEST_F(AttributeStoreTest, EmptyPathIsAParameterErrorEverywhere)
{
    // The same domain, code and message are expected from raw and metadata setters, from the tag
    // setter and, through its error argument, from the getter.
    const XelvarError expected = XelvarError::make(kXelvarErrorDomain, kXelvarParameterError,
                                                   QStringLiteral("Xelvar parameter error"));
    EXPECT_EQ(Xelvar::setXAttr(1, QStringLiteral("org.xelvarinfo:k"), QString()), expected);
    EXPECT_EQ(Xelvar::setXAttrMetaData(1, QStringLiteral("k"), QString()), expected);
    EXPECT_EQ(Xelvar::setUserTags(QStringList{QStringLiteral("a")}, QString()), expected);
    XelvarResult error;
    EXPECT_FALSE(Xelvar::getXAttr(QStringLiteral("org.xelvarinfo:k"), QString(), &error).isValid());
    EXPECT_EQ(error, expected);
}

TEST_F(AttributeStoreTest, SymbolicLinkIsNotFollowed)
{
    const QString target = makeFile("target");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_FALSE(Xelvar::setXAttrMetaData(QStringLiteral("on target"), QStringLiteral("kS"), target));

    // The value sits on the target, so an invalid answer through the link shows that the link
    // itself was read.
    EXPECT_FALSE(Xelvar::getXAttrMetaData(QStringLiteral("kS"), link).isValid());
    // Linux keeps no user attributes on links: the write fails as the system says, target untouched.
    const XelvarResult result = Xelvar::setXAttrMetaData(QStringLiteral("on link"), QStringLiteral("kS"), link);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->domain, kXelvarPOSIXErrorDomain);
    EXPECT_EQ(Xelvar::getXAttrMetaData(QStringLiteral("kS"), target).toString(), QStringLiteral("on target"));
}

TEST_F(AttributeStoreTest, ArrayAccessors)
{
    const QString path = makeFile("arrays");
    // The type is checked before anything is written: the file has no attributes afterwards, not
    // even a time stamp.
    EXPECT_EQ(Xelvar::setNSArrayMetaData(QStringLiteral("not an array"), QStringLiteral("kA"), path)->code,
              kXelvarParameterError);
    EXPECT_TRUE(attributeNames(path).isEmpty());

    ASSERT_FALSE(Xelvar::setString(QStringLiteral("text"), QStringLiteral("kA"), path));
    XelvarResult error;
    // A stored value of another type is treated like a missing one: the array getter returns an
    // invalid value and sets no error. The string getter still reads it.
    EXPECT_FALSE(Xelvar::getNSArrayMetaData(QStringLiteral("kA"), path, &error).isValid());
    EXPECT_FALSE(error);
    EXPECT_EQ(Xelvar::getString(QStringLiteral("kA"), path).toString(), QStringLiteral("text"));
}

TEST_F(AttributeStoreTest, ValidateAsArrayOfStrings)
{
    // An empty list passes, as it holds nothing that is not a string, but a null value does not.
    // One element of another type, like the 1 in the last row, fails the whole list.
    EXPECT_TRUE(Xelvar::validateAsArrayOfStrings(QVariantList{}));
    EXPECT_TRUE(Xelvar::validateAsArrayOfStrings(QStringList{QStringLiteral("a")}));
    EXPECT_TRUE(Xelvar::validateAsArrayOfStrings(QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(Xelvar::validateAsArrayOfStrings(QVariant()));
    EXPECT_FALSE(Xelvar::validateAsArrayOfStrings(QStringLiteral("a")));
    EXPECT_FALSE(Xelvar::validateAsArrayOfStrings(QVariantList{QStringLiteral("a"), 1}));
}

TEST_F(AttributeStoreTest, ErrnoString)
{
    // The text after the number comes from the system; posixError uses the same wording for its
    // info.
    EXPECT_EQ(Xelvar::errnoString(ENOENT), QStringLiteral("errno error: 2, No such file or directory"));
    const XelvarError error = XelvarError::posixError(ENOSPC);
    EXPECT_EQ(error.code, ENOSPC);
    EXPECT_EQ(error.info(), Xelvar::errnoString(ENOSPC));
}

TEST_F(AttributeStoreTest, SchemaRegisterFileIsWrittenThenRemoved)
{
    const QVariantMap attributes{{kMDItemXVManaged, true}};
    ASSERT_TRUE(Xelvar::registerXVAttributes(attributes, QStringLiteral("A.app"), 0));
    const QString file = Xelvar::schemaRegisterFolder() + QStringLiteral("/A.app.xelvarschema");
    // Has to be checked before events are processed, because the removal is left to the event
    // loop.
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(PropertyList::readFile(file).value.toMap(), attributes);
    // Stops as soon as the file is gone and gives up after 100 turns, so a file that is never
    // removed fails the check below instead of hanging the test.
    for (int turn = 0; turn < 100 && QFileInfo::exists(file); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFileInfo::exists(file));

    const QString outside = makeFile("keep.xelvarschema");
    // The name has the right ending but the file lies outside the register folder, so the call
    // must leave it alone.
    Xelvar::removeSchemaFile(outside);
    EXPECT_TRUE(QFileInfo::exists(outside));
}

} // namespace
