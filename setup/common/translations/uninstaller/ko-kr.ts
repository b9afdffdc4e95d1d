<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>Controller</name>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>The Velmora installer is running. Please start the uninstaller again once it has finished.</source>
        <translation>Velmora 설치 프로그램이 실행 중입니다. 설치가 끝난 후 삭제 프로그램을 다시 실행해 주세요.</translation>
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
        <translation>Velmora 삭제 프로그램</translation>
    </message>
</context>
<context>
    <name>TipsWindow</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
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
        <translation>삭제 완료</translation>
    </message>
    <message>
        <source>Meow! See you again in Nimbrel City!</source>
        <translation>Nimbrel 시티에서 당신을 기다리겠습니다, 야옹~</translation>
    </message>
    <message>
        <source>Uninstallation Complete</source>
        <translation>삭제 완료</translation>
    </message>
</context>
<context>
    <name>UnInstallPage</name>
    <message>
        <source>Are you sure you want to uninstall Velmora?</source>
        <translation>정말 Velmora를 삭제하시겠습니까?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Combatants are waiting for you...</source>
        <translation>전투원들이 아쉬워합니다 ㅠㅠ</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>UnInstallingPage</name>
    <message>
        <source>Thank you, Inspector!</source>
        <translation>함께해 주셔서 감사합니다, 조사관님</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>삭제 중...</translation>
    </message>
</context>
</TS>
