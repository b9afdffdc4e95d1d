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
        <source>The Velmora installer is running. Please start the uninstaller again once it has finished.</source>
        <translation>The Velmora installer is running. Please start the uninstaller again once it has finished.</translation>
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
        <translation>Velmora UnInstaller</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Velmora could not be removed completely.</source>
        <translation>Velmora could not be removed completely.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>The uninstaller stays: run it again once this is resolved.</source>
        <translation>The uninstaller stays: run it again once this is resolved.</translation>
    </message>
    <message>
        <source>Velmora was not removed.</source>
        <translation>Velmora was not removed.</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>No install folder is recorded, and this uninstaller is not in a Velmora folder.</source>
        <translation>No install folder is recorded, and this uninstaller is not in a Velmora folder.</translation>
    </message>
    <message>
        <source>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</source>
        <translation>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</translation>
    </message>
    <message>
        <source>the registry could not be read: %1</source>
        <translation>the registry could not be read: %1</translation>
    </message>
    <message>
        <source>the uninstall entry could not be removed: %1</source>
        <translation>the uninstall entry could not be removed: %1</translation>
    </message>
</context>
<context>
    <name>TipsWindow</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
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
        <translation>a file system is mounted here; it was not entered</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>the install folder was a link to this folder; nothing in it was removed</source>
        <translation>the install folder was a link to this folder; nothing in it was removed</translation>
    </message>
</context>
<context>
    <name>UnInstallOverPage</name>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Meow! See you again in Nimbrel City!</source>
        <translation>Meow! See you again in Nimbrel City!</translation>
    </message>
    <message>
        <source>Uninstallation Complete</source>
        <translation>Uninstallation Complete</translation>
    </message>
    <message>
        <source>Uninstallation Incomplete</source>
        <translation>Uninstallation Incomplete</translation>
    </message>
    <message>
        <source>Nothing was removed.</source>
        <translation>Nothing was removed.</translation>
    </message>
    <message>
        <source>Some of Velmora stayed in place.</source>
        <translation>Some of Velmora stayed in place.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>Are you sure you want to uninstall Velmora?</source>
        <translation>Are you sure you want to uninstall Velmora?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Combatants are waiting for you...</source>
        <translation>Combatants are waiting for you...</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>Thank you, Inspector!</source>
        <translation>Thank you, Inspector!</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>Uninstalling...</translation>
    </message>
</context>
</TS>
