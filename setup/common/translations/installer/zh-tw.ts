<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en_US">
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>安裝完成</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>立即打開</translation>
    </message>
</context>
<context>
    <name>InstallPage</name>
    <message>
        <source> and </source>
        <translation>、</translation>
    </message>
    <message>
        <source>Available Space:</source>
        <translation>可用空間：</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更改</translation>
    </message>
    <message>
        <source>Custom Install</source>
        <translation>自定義安裝</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>我已閱讀並同意</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>立即安裝</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>隱私權政策</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>所需空間：</translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>選擇安裝路徑</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>使用者協議</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>安裝中</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>是否退出安裝</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Velmora Installer</source>
        <translation>Velmora 安裝程式</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>請先閱讀並勾選使用者協議和隱私權政策。</translation>
    </message>
</context>
</TS>
