<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>The Velmora installer is running. Please start the uninstaller again once it has finished.</source>
        <translation>Velmora 安装程序正在运行。请在安装完成后重新启动卸载程序。</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Velmora UnInstaller</source>
        <translation>Velmora 卸载程序</translation>
    </message>
</context>
<context>
    <name>TipsWindow</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
</context>
<context>
    <name>UnInstallJob</name>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
</context>
<context>
    <name>UnInstallOverPage</name>
    <message>
        <source>Complete</source>
        <translation>卸载完成</translation>
    </message>
    <message>
        <source>Meow! See you again in Nimbrel City!</source>
        <translation>我们在Nimbrel市等你，喵~</translation>
    </message>
    <message>
        <source>Uninstallation Complete</source>
        <translation>卸载完成</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>Are you sure you want to uninstall Velmora?</source>
        <translation>真的要卸载Velmora吗？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Combatants are waiting for you...</source>
        <translation>战斗员们舍不得你</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>Thank you, Inspector!</source>
        <translation>感谢有你，调查官</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>卸载进行中...</translation>
    </message>
</context>
</TS>
