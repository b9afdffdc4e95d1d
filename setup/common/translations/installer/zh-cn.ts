<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>安装完成</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>立即打开</translation>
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
        <translation>可用空间：</translation>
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
        <translation>自定义安装</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>我已阅读并同意</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>立即安装</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>解压所需空间：</translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>选择安装路径</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>用户协议</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>安装中</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>是否退出安装</translation>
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
        <translation>Velmora 安装程序</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>请先阅读并勾选用户协议和隐私政策。</translation>
    </message>
</context>
</TS>
