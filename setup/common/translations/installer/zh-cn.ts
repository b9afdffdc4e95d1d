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
        <source>The Velmora uninstaller is running. Please start the installer again once it has finished.</source>
        <translation>Velmora 卸载程序正在运行。请在卸载完成后重新启动安装程序。</translation>
    </message>
</context>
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
    <message>
        <source>An earlier installation in this folder was kept as it was.</source>
        <translation>此文件夹中原有的安装已保持不变。</translation>
    </message>
    <message>
        <source>Velmora is installed, but the launcher could not be started.</source>
        <translation>Velmora 已安装，但无法启动启动器。</translation>
    </message>
    <message>
        <source>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</source>
        <translation>Velmora 已安装在以下位置：
%1
是否同时安装到此文件夹？
%2
之前的安装将保留，并保留其自己的 uninstall.exe。</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>The registry cannot be written, so nothing was installed. Please check the registry and try again.</source>
        <translation>无法写入注册表，因此未安装任何内容。请检查注册表后重试。</translation>
    </message>
    <message>
        <source>The installer could not prepare its temporary files. Please free some disk space and try again.</source>
        <translation>安装程序无法准备临时文件。请释放一些磁盘空间后重试。</translation>
    </message>
    <message>
        <source>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</source>
        <translation>安装程序无法在临时文件夹中运行解压工具。请确认该文件夹允许运行程序，然后重试。</translation>
    </message>
    <message>
        <source>Please enter the full path of the install folder.</source>
        <translation>请输入安装文件夹的完整路径。</translation>
    </message>
    <message>
        <source>The install folder, or a file in it, is a link to another place. Please choose another folder.</source>
        <translation>安装文件夹或其中的文件是指向其他位置的链接。请选择其他文件夹。</translation>
    </message>
    <message>
        <source>The install folder already holds other files. Please choose an empty folder or a new one.</source>
        <translation>安装文件夹中已有其他文件。请选择一个空文件夹或新文件夹。</translation>
    </message>
    <message>
        <source>There is not enough free space in the install folder. Please free some space or choose another folder.</source>
        <translation>安装文件夹的可用空间不足。请释放空间或选择其他文件夹。</translation>
    </message>
    <message>
        <source>The install folder cannot be created or written. Please choose another folder.</source>
        <translation>无法创建或写入安装文件夹。请选择其他文件夹。</translation>
    </message>
    <message>
        <source>The files could not be installed (%1).</source>
        <translation>无法安装文件（%1）。</translation>
    </message>
    <message>
        <source>The installation could not be registered with the system (uninstall entry). Please try again.</source>
        <translation>无法在系统中注册本产品（卸载信息）。请重试。</translation>
    </message>
    <message>
        <source>The registry could not be read or written (%1).</source>
        <translation>无法读取或写入注册表（%1）。</translation>
    </message>
</context>
</TS>
