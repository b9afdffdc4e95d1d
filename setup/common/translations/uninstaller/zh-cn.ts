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
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Velmora could not be removed completely.</source>
        <translation>未能完全卸载 Velmora。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>另有 %1 项</translation>
    </message>
    <message>
        <source>The uninstaller stays: run it again once this is resolved.</source>
        <translation>卸载程序已保留：问题解决后请再次运行。</translation>
    </message>
    <message>
        <source>Velmora was not removed.</source>
        <translation>Velmora 未被卸载。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>No install folder is recorded, and this uninstaller is not in a Velmora folder.</source>
        <translation>没有记录安装文件夹，且此卸载程序不在 Velmora 文件夹中。</translation>
    </message>
    <message>
        <source>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</source>
        <translation>这不是 Velmora 文件夹（文件夹名称必须为 Velmora），因此未删除。</translation>
    </message>
    <message>
        <source>the registry could not be read: %1</source>
        <translation>无法读取注册表：%1</translation>
    </message>
    <message>
        <source>the uninstall entry could not be removed: %1</source>
        <translation>无法删除卸载信息：%1</translation>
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
    <message>
        <source>a file system is mounted here; it was not entered</source>
        <translation>此处挂载了其他文件系统，未进入</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>文件系统为只读</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>权限不足</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>正在使用中</translation>
    </message>
    <message>
        <source>the install folder was a link to this folder; nothing in it was removed</source>
        <translation>安装文件夹是指向此文件夹的链接，其中的内容未删除</translation>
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
    <message>
        <source>Uninstallation Incomplete</source>
        <translation>卸载未完成</translation>
    </message>
    <message>
        <source>Nothing was removed.</source>
        <translation>未删除任何内容。</translation>
    </message>
    <message>
        <source>Some of Velmora stayed in place.</source>
        <translation>Velmora 的部分内容仍保留。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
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
