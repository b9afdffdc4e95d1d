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
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Velmora could not be removed completely.</source>
        <translation>Velmora를 완전히 삭제하지 못했습니다.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>외 %1개</translation>
    </message>
    <message>
        <source>The uninstaller stays: run it again once this is resolved.</source>
        <translation>삭제 프로그램은 남아 있습니다. 문제를 해결한 후 다시 실행하세요.</translation>
    </message>
    <message>
        <source>Velmora was not removed.</source>
        <translation>Velmora를 삭제하지 않았습니다.</translation>
    </message>
</context>
<context>
    <name>SetupError</name>
    <message>
        <source>No install folder is recorded, and this uninstaller is not in a Velmora folder.</source>
        <translation>기록된 설치 폴더가 없고, 이 삭제 프로그램도 Velmora 폴더 안에 있지 않습니다.</translation>
    </message>
    <message>
        <source>This is not a Velmora folder (its own name must be Velmora), so it was not removed.</source>
        <translation>Velmora 폴더가 아니므로(폴더 이름이 Velmora여야 합니다) 삭제하지 않았습니다.</translation>
    </message>
    <message>
        <source>the registry could not be read: %1</source>
        <translation>레지스트리를 읽을 수 없습니다: %1</translation>
    </message>
    <message>
        <source>the uninstall entry could not be removed: %1</source>
        <translation>삭제 정보를 제거할 수 없습니다: %1</translation>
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
    <message>
        <source>a file system is mounted here; it was not entered</source>
        <translation>다른 파일 시스템이 마운트되어 있어 들어가지 않았습니다</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>파일 시스템이 읽기 전용입니다</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>권한이 없습니다</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>사용 중입니다</translation>
    </message>
    <message>
        <source>the install folder was a link to this folder; nothing in it was removed</source>
        <translation>설치 폴더가 이 폴더로 연결된 링크였으므로 안의 내용은 삭제하지 않았습니다</translation>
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
    <message>
        <source>Uninstallation Incomplete</source>
        <translation>삭제 미완료</translation>
    </message>
    <message>
        <source>Nothing was removed.</source>
        <translation>아무것도 삭제되지 않았습니다.</translation>
    </message>
    <message>
        <source>Some of Velmora stayed in place.</source>
        <translation>Velmora의 일부가 남아 있습니다.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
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
