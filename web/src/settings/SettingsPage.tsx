// The settings page: profile, plugins, keys, data and autonomy, in the account's language.
import { PluginsSection } from '../plugins/PluginsSection';
import { useSession } from '../session/SessionContext';
import { PageBar } from '../ui/PageBar';
import { ApiKeysSection } from './ApiKeysSection';
import { AutonomySection } from './AutonomySection';
import { DataSection } from './DataSection';
import { ProfileSection } from './ProfileSection';
import { settingsTexts } from './texts';
import './settings.css';

export default function SettingsPage() {
  const { account } = useSession();
  const locale = account.locale === 'pt-BR' ? 'pt-BR' : 'en';
  const texts = settingsTexts(locale);
  return (
    <div className="settings-page" lang={locale}>
      <PageBar path="config/user" />
      <ProfileSection texts={texts} locale={locale} />
      <PluginsSection />
      <ApiKeysSection texts={texts} locale={locale} />
      <DataSection texts={texts} locale={locale} />
      <AutonomySection texts={texts} locale={locale} />
    </div>
  );
}
