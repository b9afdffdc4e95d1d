<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>The Velmora uninstaller is running. Please start the installer again once it has finished.</source>
        <translation>The Velmora uninstaller is running. Please start the installer again once it has finished.</translation>
    </message>
</context>
<context>
    <name>InstallOverPage</name>
    <message>
        <source>Installation Complete</source>
        <translation>Installation Complete</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>InstallPage</name>
    <message>
        <source> and </source>
        <translation> and </translation>
    </message>
    <message>
        <source>Available Space:</source>
        <translation>Available Space:</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Custom Install</source>
        <translation>Custom Install</translation>
    </message>
    <message>
        <source>I've read and agreed to</source>
        <translation>I've read and agreed to</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Install Now</translation>
    </message>
    <message>
        <source>Privacy Policy.</source>
        <translation>Privacy Policy.</translation>
    </message>
    <message>
        <source>Required Space:</source>
        <translation>Required Space:</translation>
    </message>
    <message>
        <source>Select the installation path</source>
        <translation>Select the installation path</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Terms of Service</translation>
    </message>
</context>
<context>
    <name>InstallingPage</name>
    <message>
        <source>Installing</source>
        <translation>Installing</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Are you sure you want to exit the installation?</source>
        <translation>Are you sure you want to exit the installation?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Velmora</source>
        <translation>Velmora</translation>
    </message>
    <message>
        <source>Velmora Installer</source>
        <translation>Velmora Installer</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Please read and check Terms of Service and Privacy Policy first.</source>
        <translation>Please read and check Terms of Service and Privacy Policy first.</translation>
    </message>
    <message>
        <source>An earlier installation in this folder was kept as it was.</source>
        <translation>An earlier installation in this folder was kept as it was.</translation>
    </message>
    <message>
        <source>Velmora is installed, but the launcher could not be started.</source>
        <translation>Velmora is installed, but the launcher could not be started.</translation>
    </message>
    <message>
        <source>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</source>
        <translation>Velmora is already installed in:
%1
Install it in this folder as well?
%2
The earlier installation stays, with its own uninstall.exe.</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>The registry cannot be written, so nothing was installed. Please check the registry and try again.</source>
        <translation>The registry cannot be written, so nothing was installed. Please check the registry and try again.</translation>
    </message>
    <message>
        <source>The installer could not prepare its temporary files. Please free some disk space and try again.</source>
        <translation>The installer could not prepare its temporary files. Please free some disk space and try again.</translation>
    </message>
    <message>
        <source>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</source>
        <translation>The installer could not run its unpacking tool in the temporary folder. Please make sure programs may run there, then try again.</translation>
    </message>
    <message>
        <source>Please enter the full path of the install folder.</source>
        <translation>Please enter the full path of the install folder.</translation>
    </message>
    <message>
        <source>The install folder, or a file in it, is a link to another place. Please choose another folder.</source>
        <translation>The install folder, or a file in it, is a link to another place. Please choose another folder.</translation>
    </message>
    <message>
        <source>The install folder already holds other files. Please choose an empty folder or a new one.</source>
        <translation>The install folder already holds other files. Please choose an empty folder or a new one.</translation>
    </message>
    <message>
        <source>There is not enough free space in the install folder. Please free some space or choose another folder.</source>
        <translation>There is not enough free space in the install folder. Please free some space or choose another folder.</translation>
    </message>
    <message>
        <source>The install folder cannot be created or written. Please choose another folder.</source>
        <translation>The install folder cannot be created or written. Please choose another folder.</translation>
    </message>
    <message>
        <source>The files could not be installed (%1).</source>
        <translation>The files could not be installed (%1).</translation>
    </message>
    <message>
        <source>The installation could not be registered with the system (uninstall entry). Please try again.</source>
        <translation>The installation could not be registered with the system (uninstall entry). Please try again.</translation>
    </message>
    <message>
        <source>The registry could not be read or written (%1).</source>
        <translation>The registry could not be read or written (%1).</translation>
    </message>
</context>
</TS>
