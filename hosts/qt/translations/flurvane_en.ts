<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The settings dialog's English captions, shown under a locale that is not
     Japanese. The source texts are the dialog's Japanese captions exactly as
     the layout table and the settings table hold them (the dialog looks them
     up through QCoreApplication::translate in the context "SettingsDialog");
     tests/e2e/dialog checks that every caption has its translation here.
     The window title is not translated: other programs find the dialog by it. -->
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>SettingsDialog</name>
    <message>
        <source>ｻｲｽﾞ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>爆発度</source>
        <translation>Explosion</translation>
    </message>
    <message>
        <source>飛散度</source>
        <translation>Scatter</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>ｽﾊﾟﾝ</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>ﾗﾝﾀﾞﾑ</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>設定を保存できませんでした。</source>
        <translation>The settings could not be saved.</translation>
    </message>
</context>
</TS>
